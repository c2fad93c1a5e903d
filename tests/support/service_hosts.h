#pragma once
// The document's service hosts for tests that answer every grant source
// from one loopback server.
#include "core/util/json.h"

#include <string>

namespace testsupport {

// All four grant sources at `base`, and web search at an address that never
// answers.
inline mireldev::Json sources_at(const std::string& base) {
    return {{"grants_gov_api", base},
            {"usaspending_api", base},
            {"grantwatch", base},
            {"propublica_api", base},
            {"web_search", "https://search.test"}};
}

}  // namespace testsupport

#pragma once
// The live state of the user's application that goes with each question to
// the model, so the assistant answers about this organisation's situation.
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace mireldev {

// One "- " line per fact, joined with "\n": the tab on screen (`tab`, its
// title), the profile and knowledge base, the AI provider (`needs_key`: the
// chosen provider needs a key and none is set), the number of search results
// on screen, the pipeline of `doc` with its deadlines counted from `today`,
// and the drafts written. A fact that cannot be worked out is left out;
// nothing is thrown for any content of `doc`.
std::string mirel_state(std::string_view tab, const Json& doc, const OrgProfile& profile, const LlmSettings& llm,
                        bool needs_key, std::size_t results_on_screen, std::chrono::year_month_day today);

}  // namespace mireldev

#pragma once
// What the drafting tests share: the document they start from, with the
// model and Grants.gov at loopback servers, and the prompt a recorded chat
// request carried.
#include "core/util/json.h"
#include "loopback_server.h"

#include <string>

namespace testsupport {

// An onboarded food bank whose model and Grants.gov (search and
// attachments) answer at the given loopback addresses.
inline mireldev::Json drafting_document(const std::string& model_base, const std::string& grants_base) {
    mireldev::Json doc = mireldev::Json::object();
    doc["service_hosts"] = {{"ollama_office", model_base + "/v1"},
                            {"grants_gov_api", grants_base},
                            {"grants_gov_attachments", grants_base}};
    doc["profile"] = {{"org", "Corvell Food Bank"}, {"program", "food pantry"}, {"location", "Fresno, CA"}};
    doc["onboarded"] = true;
    return doc;
}

// The user prompt of a recorded chat request; "" when the body is not one.
inline std::string chat_prompt(const RecordedRequest& r) {
    const mireldev::Json body = mireldev::Json::parse(r.body, nullptr, false);
    if (!body.is_object()) return {};
    return body["messages"][1]["content"].get<std::string>();
}

}  // namespace testsupport

#pragma once
// Application-wide constants shared by every layer.
#include "core/app_version.h"  // APP_VERSION, made from the project's version

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

inline constexpr std::string_view APP_NAME = "MirelDev";

// The results table's columns, in order; each is also the GrantRow key shown.
inline constexpr std::array<std::string_view, 9> COLUMNS = {"Win",    "Fit",        "Source", "Title", "Funder",
                                                            "Status", "Close Date", "Link",   "Notes"};

// The fields of a drafts record, in the Drafts tab's column order.
inline constexpr std::array<std::string_view, 5> DRAFTS_COLUMNS = {"Date", "Type", "Title", "Funder", "Path"};

// The state choices: "" (no state), the 50 state codes in alphabetical order
// of the state names, then DC.
const std::vector<std::string>& US_STATES();

// Allowed for connecting and for each wait for response data, on every
// source call and opportunity-detail fetch.
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{20};

// Total time one request may take, however steadily its bytes trickle in:
// the per-wait read time-out alone lets a server that sends a byte every few
// seconds hold a request for days. A request past its deadline fails as a
// time-out.
// Sources and retrievals; the default of every session.
inline constexpr std::chrono::seconds REQUEST_DEADLINE{60};
// The update check, which runs unseen after every start.
inline constexpr std::chrono::seconds UPDATE_CHECK_DEADLINE{30};
// Model calls: their per-wait limits already allow long generations.
inline constexpr std::chrono::minutes LLM_REQUEST_DEADLINE{20};
// The assistant's model call: the user is waiting for the answer.
inline constexpr std::chrono::seconds ASSISTANT_REQUEST_DEADLINE{90};

// Upper bound on rows taken from Grants.gov and from the listing site.
inline constexpr std::size_t MAX_PER_SOURCE = 15;

// The User-Agent of every call made through a shared session is this text,
// then the organisation's web address (the `org_site` service host), then ")".
// user_agent() in core/http/http_session.h builds it from the settings.
inline constexpr std::string_view USER_AGENT_PREFIX = "Mozilla/5.0 (compatible; CorvellGrantFinder/7.0; +";
// The User-Agent with the default organisation address.
inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (compatible; CorvellGrantFinder/7.0; +https://www.corvell.org)";

}  // namespace mireldev

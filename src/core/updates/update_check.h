#pragma once
// Version comparison and the update feed check.
#include "core/constants.h"
#include "core/http/http_session.h"
#include "core/util/json.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Splits at "."; each piece keeps only its digits ("" -> 0). "" gives {0}.
// "10.0.0rc1" -> {10, 0, 1}. Very long digit runs saturate rather than overflow.
std::vector<long long> version_tuple(std::string_view version);

// True when `candidate` is a greater version than `running` (element by
// element; a sequence that is the beginning of the other is the smaller).
bool version_newer(std::string_view candidate, std::string_view running);

// The feed address and the download page, from the document's `service_hosts`.
std::string update_feed_url(const Json& service_hosts);
std::string update_download_page(const Json& service_hosts);

// Fetches the feed and returns it with `_newer` and `_error` added, or on any
// failure a record of only `_newer` false and `_error` the message. Never throws.
// `deadline` bounds the whole request; tests pass a shorter one.
Json check_update_feed(HttpSession& session, const std::string& feed_url, std::string_view running_version,
                       std::chrono::milliseconds deadline = UPDATE_CHECK_DEADLINE);

// The feed's `version` as trimmed text (a number is read as its text).
std::string feed_version(const Json& feed);

}  // namespace mireldev

#pragma once
// What each network source makes of a reply body with a success status: its
// rows and its one outcome line, as the source function logs them. Apart
// from the requests so that the parsers can be fuzzed without a network.
#include "core/sources/grant_row.h"

#include <string>
#include <string_view>

namespace mireldev {

GrantRows grants_gov_reply_rows(std::string_view reply, const LogFn& log, const Json& service_hosts);
GrantRows usaspending_reply_rows(std::string_view reply, const LogFn& log, const Json& service_hosts);
GrantRows propublica_reply_rows(std::string_view reply, const LogFn& log, const Json& service_hosts);
// `link` is the search page address every listing row carries.
GrantRows grantwatch_reply_rows(std::string_view reply, const std::string& link, const LogFn& log);

}  // namespace mireldev

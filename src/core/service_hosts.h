#pragma once
// Base addresses of the outside services. Defaults are the real public
// hosts; the document's optional `service_hosts` object overrides any of them
// (an organisation's mirror, or a loopback server in tests).
#include "core/util/json.h"

#include <string>
#include <string_view>

namespace mireldev {

// Default base address (scheme, host, optional port, no trailing slash) for a
// fixed service name such as "grants_gov_api"; "" for an unknown name.
std::string default_service_host(std::string_view name);

// The base address for `name`: the text under service_hosts[name] when it is
// non-empty text (a trailing slash is dropped), otherwise the default.
// `service_hosts` is the document's `service_hosts` value (any JSON value).
std::string service_host(const Json& service_hosts, std::string_view name);

}  // namespace mireldev

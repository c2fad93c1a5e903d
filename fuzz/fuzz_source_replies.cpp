// fuzz-seeds: grantsgov usaspending propublica
// What each source makes of a reply body: Grants.gov, USAspending and
// ProPublica JSON, and the GrantWatch listing page.
#include "core/sources/source_replies.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mireldev;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const LogFn log = [](std::string_view) {};
    const Json hosts;
    // Every parser sees every input: the seeds are JSON, and the listing page
    // parser must stand JSON and binary as much as HTML.
    (void)grants_gov_reply_rows(body, log, hosts);
    (void)usaspending_reply_rows(body, log, hosts);
    (void)propublica_reply_rows(body, log, hosts);
    (void)grantwatch_reply_rows(body, "https://listing.example.invalid/grant-search?search=q", log);
    return 0;
}

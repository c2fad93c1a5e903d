// fuzz-seeds: grantsgov
// The deadline calendar. Whatever the pipeline holds, every line stays a
// line: CR LF after each, at most 75 octets, no control character but the
// tab, and one BEGIN:VEVENT per event.
#include "core/pipeline/calendar.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mireldev;
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonRead read = read_json(text);
    Json items;
    if (read.ok() && read.value.is_array()) {
        items = std::move(read.value);
    } else {
        // The raw bytes as every text field of one dated entry.
        items = Json::array(
            {Json{{"Title", text}, {"Funder", text}, {"Stage", text}, {"Deadline", "03/15/2026"}, {"Link", text}}});
    }
    const IcsCalendar cal = build_ics(items, std::chrono::sys_seconds{std::chrono::seconds{1'773'000'000}});
    // Every line ends with CR LF, the last one too.
    std::string_view rest = cal.text;
    int events = 0;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        if (end == std::string_view::npos) std::abort();
        const std::string_view line = rest.substr(0, end);
        if (line.size() > 75 || line.empty()) std::abort();
        for (const char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F) std::abort();
        }
        if (line == "BEGIN:VEVENT") ++events;
        rest.remove_prefix(end + 2);
    }
    if (events != cal.events) std::abort();
    return 0;
}

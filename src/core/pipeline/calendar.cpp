#include "core/pipeline/calendar.h"

#include "core/pipeline/pipeline.h"
#include "core/scoring/scoring.h"

#include <cstdio>
#include <vector>

namespace mireldev {

namespace chr = std::chrono;

namespace {

std::string ymd_text(chr::year_month_day d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

std::string stamp_text(chr::local_seconds now) {
    const auto day = chr::floor<chr::days>(now);
    const chr::hh_mm_ss<chr::seconds> t{now - day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "T%02d%02d%02d", static_cast<int>(t.hours().count()),
                  static_cast<int>(t.minutes().count()), static_cast<int>(t.seconds().count()));
    return ymd_text(chr::year_month_day{day}) + buf;
}

}  // namespace

std::string ics_escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ';': out += "\\;"; break;
            case ',': out += "\\,"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

IcsCalendar build_ics(const Json& items, chr::local_seconds now) {
    IcsCalendar cal;
    const std::string stamp = stamp_text(now);
    std::string& out = cal.text;
    const auto line = [&out](std::string_view l) {
        out += l;
        out += "\r\n";
    };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//CorvellGrantFinder//EN");
    line("CALSCALE:GREGORIAN");
    if (items.is_array()) {
        std::size_t index = 0;
        for (const auto& e : items) {
            const std::size_t i = index++;
            const auto date = parse_date_value(entry_field(e, "Deadline"));
            if (!date) continue;
            const std::string d = ymd_text(*date);
            const std::string next = ymd_text(chr::year_month_day{chr::sys_days{*date} + chr::days{1}});
            const std::string title = json_text(e, "Title");
            line("BEGIN:VEVENT");
            line("UID:grant-" + std::to_string(i) + "-" + d + "@" + std::string(ICS_UID_DOMAIN));
            line("DTSTAMP:" + stamp);
            line("DTSTART;VALUE=DATE:" + d);
            line("DTEND;VALUE=DATE:" + next);
            line("SUMMARY:" + ics_escape("Grant deadline: " + title));
            line("DESCRIPTION:" + ics_escape("Funder: " + json_text(e, "Funder") +
                                             " | Stage: " + json_text(e, "Stage") + " | " + json_text(e, "Link")));
            line("BEGIN:VALARM");
            line("ACTION:DISPLAY");
            line("DESCRIPTION:" + ics_escape("Grant due soon: " + title));
            line("TRIGGER:-P3D");
            line("END:VALARM");
            line("END:VEVENT");
            ++cal.events;
        }
    }
    out += "END:VCALENDAR";
    return cal;
}

}  // namespace mireldev

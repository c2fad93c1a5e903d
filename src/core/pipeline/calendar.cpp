/*
 * Turns pipeline entries into the text of one iCalendar file. build_ics walks the entries, skips
 * those without a readable deadline and sends each output line through one lambda that folds it
 * and ends it with CR LF. Free text has to pass ics_escape before folding, because folding inserts
 * real line breaks that escaping would turn into literal "\n" text. Nothing is shared between
 * calls, and the clock comes in as an argument, so equal input gives equal output.
 */
#include "core/pipeline/calendar.h"

#include "core/pipeline/pipeline.h"
#include "core/util/dates.h"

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

// DTSTAMP must be UTC, with the "Z" suffix.
std::string stamp_text(chr::sys_seconds now) {
    // floor rounds toward the earlier day, also for times before 1970, so the remainder is a time
    // of day from 00:00:00 to 23:59:59.
    const auto day = chr::floor<chr::days>(now);
    const chr::hh_mm_ss<chr::seconds> t{now - day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "T%02d%02d%02dZ", static_cast<int>(t.hours().count()),
                  static_cast<int>(t.minutes().count()), static_cast<int>(t.seconds().count()));
    return ymd_text(chr::year_month_day{day}) + buf;
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx; ics_fold uses this to find where a
// character starts.
bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string ics_escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ';': out += "\\;"; break;
            case ',': out += "\\,"; break;
            case '\r':
                // CR LF is one line break; a bare CR is one too for the
                // readers that end a line at it.
                if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            case '\n': out += "\\n"; break;
            default: {
                const auto u = static_cast<unsigned char>(c);
                // Any other control character could end or corrupt the line
                // in some reader; a tab is allowed in text values.
                if ((u < 0x20 && c != '\t') || u == 0x7F) break;
                out += c;
            }
        }
    }
    return out;
}

std::string ics_fold(std::string_view line) {
    constexpr std::size_t MAX_OCTETS = 75;
    if (line.size() <= MAX_OCTETS) return std::string(line);
    std::string out;
    out.reserve(line.size() + line.size() / 60 * 3);
    std::size_t room = MAX_OCTETS;
    while (line.size() > room) {
        std::size_t cut = room;
        // Never between the bytes of one character.
        while (cut > 1 && utf8_continuation(line[cut])) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        // A line of 200 ASCII characters becomes pieces of 75, 74 and 51.
        room = MAX_OCTETS - 1;  // the leading blank counts
    }
    out.append(line);
    return out;
}

IcsCalendar build_ics(const Json& items, chr::sys_seconds now) {
    IcsCalendar cal;
    const std::string stamp = stamp_text(now);
    std::string& out = cal.text;
    const auto line = [&out](std::string_view l) {
        out += ics_fold(l);
        out += "\r\n";
    };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//CorvellGrantFinder//EN");
    line("CALSCALE:GREGORIAN");
    if (items.is_array()) {
        std::size_t index = 0;
        for (const auto& e : items) {
            // The number is taken before the deadline check, so a skipped entry still uses one up:
            // if entry 0 has no date, entry 1 is still "grant-1-...".
            const std::size_t i = index++;
            const auto date = parse_date_value(entry_field(e, "Deadline"));
            if (!date) continue;
            const std::string d = ymd_text(*date);
            // DTEND is exclusive, so a one-day event ends on the following day. The addition goes
            // through sys_days to carry over month and year ends: 20240131 gives 20240201.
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
    // Every content line ends with CR LF, the last one too.
    line("END:VCALENDAR");
    return cal;
}

}  // namespace mireldev

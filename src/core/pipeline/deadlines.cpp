/*
 * Sorts open pipeline entries into overdue and soon, and words the reminder about them. The day
 * count from days_between decides everything: negative is overdue, 0 to DEADLINE_SOON_DAYS is
 * soon, and anything beyond is left out of the scan. reminder_message turns a scan into indented
 * lines, and tray_message rewrites such text with shorter bullets, so the two must agree on the "
 * - " prefix.
 */
#include "core/pipeline/deadlines.h"

#include "core/pipeline/pipeline.h"
#include "core/pipeline/pipeline_constants.h"
#include "core/platform/platform.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <ctime>

namespace mireldev {

namespace chr = std::chrono;

chr::local_seconds local_now() {
    const std::tm t = platform::local_time(std::time(nullptr));
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
    // 2024.
    const chr::year_month_day date{chr::year{t.tm_year + 1900}, chr::month{static_cast<unsigned>(t.tm_mon + 1)},
                                   chr::day{static_cast<unsigned>(t.tm_mday)}};
    return chr::local_days{date} + chr::hours{t.tm_hour} + chr::minutes{t.tm_min} + chr::seconds{t.tm_sec};
}

// Subtracts whole calendar days, so clock changes have no effect and leap days count: 28 February
// to 1 March 2024 is 2. The result is negative when date lies before today.
int days_between(chr::year_month_day today, chr::year_month_day date) {
    return static_cast<int>((chr::sys_days{date} - chr::sys_days{today}).count());
}

DeadlineScan upcoming_and_overdue(const Json& pipeline, chr::year_month_day today) {
    DeadlineScan scan;
    if (!pipeline.is_array()) return scan;
    for (const auto& e : pipeline) {
        const std::string stage = entry_stage(e);
        // Decided applications need no reminder, however late their deadline.
        if (stage == "Awarded" || stage == "Declined") continue;
        const auto date = parse_date_value(entry_field(e, "Deadline"));
        if (!date) continue;
        const int days = days_between(today, *date);
        if (days < 0)
            scan.overdue.push_back({days, e});
        else if (days <= DEADLINE_SOON_DAYS)
            scan.soon.push_back({days, e});
    }
    const auto by_days = [](const DeadlineItem& a, const DeadlineItem& b) { return a.days < b.days; };
    // Ascending order puts the most overdue entry first, since its count is the most negative, and
    // in the other list the nearest deadline. Ties keep pipeline order.
    std::stable_sort(scan.overdue.begin(), scan.overdue.end(), by_days);
    std::stable_sort(scan.soon.begin(), scan.soon.end(), by_days);
    return scan;
}

// Uses the same limits as the scan but looks only at the date, so a decided entry can still read
// as overdue here.
Urgency deadline_urgency(std::string_view deadline, chr::year_month_day today) {
    const auto date = parse_date(deadline);
    if (!date) return Urgency::none;
    const int days = days_between(today, *date);
    if (days < 0) return Urgency::overdue;
    if (days <= DEADLINE_SOON_DAYS) return Urgency::soon;
    return Urgency::later;
}

namespace {
constexpr std::size_t LISTED = 5;
constexpr std::size_t TITLE_CHARS = 60;
}  // namespace

// Returns empty text when there is nothing to report. Each heading gives the full count while at
// most LISTED entries follow: 8 overdue entries read "OVERDUE (8):" with five lines below.
std::string reminder_message(const DeadlineScan& scan) {
    if (scan.overdue.empty() && scan.soon.empty()) return {};
    std::vector<std::string> lines;
    if (!scan.overdue.empty()) {
        lines.push_back("OVERDUE (" + std::to_string(scan.overdue.size()) + "):");
        for (std::size_t i = 0; i < scan.overdue.size() && i < LISTED; ++i) {
            const auto& it = scan.overdue[i];
            lines.push_back("  - " + utf8_left(json_text(it.entry, "Title"), TITLE_CHARS) + "  (" +
                            std::to_string(-it.days) + "d late, " + json_text(it.entry, "Deadline") + ")");
        }
    }
    if (!scan.soon.empty()) {
        // The empty line comes first even without an overdue section.
        lines.emplace_back();
        lines.push_back("Due within " + std::to_string(DEADLINE_SOON_DAYS) + " days (" +
                        std::to_string(scan.soon.size()) + "):");
        for (std::size_t i = 0; i < scan.soon.size() && i < LISTED; ++i) {
            const auto& it = scan.soon[i];
            lines.push_back("  - " + utf8_left(json_text(it.entry, "Title"), TITLE_CHARS) + "  (" +
                            std::to_string(it.days) + "d, " + json_text(it.entry, "Deadline") + ")");
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines, so the text has none at its end; a message with only the
        // soon section starts with one, from its empty first line.
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string tray_message(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        // substr shortens itself near the end, so the last characters are compared without reading
        // past the text. The pattern is replaced wherever it occurs, not only at the start of a
        // line.
        if (message.substr(i, 4) == "  - ") {
            out += "- ";
            i += 4;
        } else {
            out += message[i++];
        }
    }
    return out;
}

}  // namespace mireldev

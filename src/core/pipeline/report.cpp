/*
 * Builds the report page by appending to one string from top to bottom. It reads no file and no
 * clock: the figures, the lists and the time all come from the caller. Values taken from an entry
 * go through field, which reads and escapes them, while numbers and fixed captions are appended as
 * they are. The order of the appends is the order of the page, so the opening and closing tags of
 * a section must stay around its loop.
 */
#include "core/pipeline/report.h"

#include "core/pipeline/pipeline_constants.h"
#include "core/storage/org_profile.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace mireldev {

namespace chr = std::chrono;

namespace {

// The class names here are the ones build_html_report writes into its markup, so a rename has to
// be made in both places.
constexpr std::string_view STYLE =
    "body{font-family:'Segoe UI',Arial,sans-serif;margin:40px;color:#222}"
    "h1{color:#d22630}"
    "h2{border-bottom:2px solid #d22630;padding-bottom:4px}"
    ".kpis{display:flex;gap:24px;flex-wrap:wrap;margin:16px 0}"
    ".kpi{background:#f5f6f8;border-radius:8px;padding:14px 20px;min-width:150px}"
    ".kpi b{font-size:24px;display:block;color:#d22630}"
    ".barrow{display:flex;align-items:center;margin:4px 0}"
    // A full-width bar would otherwise squeeze its label, so that the labels
    // no longer line up.
    ".lbl{width:110px;flex:none}"
    ".num{margin-left:8px;font-weight:bold}"
    ".bar{height:16px;background:#d22630;border-radius:3px;display:inline-block}"
    "table{border-collapse:collapse;width:100%;margin-top:10px}"
    "td,th{border:1px solid #ddd;padding:6px;font-size:13px;text-align:left}"
    "th{background:#eef0f3}"
    ".red{color:#c0392b}"
    ".orange{color:#c07a00}"
    ".foot{margin-top:30px;color:#888;font-size:12px}";

constexpr std::array<std::string_view, 12> MONTH_NAMES{"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};

// Splits the time at midnight: the floor gives the calendar day, and the remainder, never negative
// and under 24 hours, gives the clock. The result reads like "March 05, 2026 09:07", with English
// month names whatever the locale is.
std::string generated_text(chr::local_seconds now) {
    const auto day = chr::floor<chr::days>(now);
    const chr::year_month_day d{day};
    const chr::hh_mm_ss<chr::seconds> t{now - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, " %02u, %04d %02d:%02d", static_cast<unsigned>(d.day()), static_cast<int>(d.year()),
                  static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()));
    // Months count from 1 and the table from 0.
    return std::string(MONTH_NAMES[static_cast<unsigned>(d.month()) - 1]) + buf;
}

// The escaped text is fit for use between tags, as everywhere below. Quotes are left alone, so it
// must not be placed inside an attribute value.
std::string field(const Json& entry, std::string_view key) { return html_escape(json_text(entry, key)); }

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the "&" of an entity just written is not escaped again: "<b>"
    // becomes "&lt;b&gt;".
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string build_html_report(const PipelineStats& stats, const Json& pipeline,
                              const std::vector<DeadlineItem>& overdue, const std::vector<DeadlineItem>& soon,
                              chr::local_seconds now) {
    std::string h;
    // Only an estimate to save reallocations: ten entries reserve 4096 + 2560 = 6656 bytes, and
    // the string still grows when that is too little.
    h.reserve(4096 + (pipeline.is_array() ? pipeline.size() * 256 : 0));
    h += "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Grant Pipeline Report</title><style>";
    h += STYLE;
    h += "</style></head><body>";
    h += "<h1>Corvell - Grant Pipeline Report</h1>";
    h += "<p>Generated " + generated_text(now) + "</p>";

    h += "<div class='kpis'>";
    // Appends its arguments unescaped, so pass only formatted figures and literal captions.
    const auto kpi = [&h](const std::string& value, std::string_view caption) {
        h += "<div class='kpi'><b>" + value + "</b>" + std::string(caption) + "</div>";
    };
    kpi(std::to_string(stats.count), "Opportunities");
    kpi(format_money(stats.requested), "Total requested");
    kpi(format_money(stats.awarded), "Total awarded");
    kpi(format_percent(stats.win), "Win rate (decided)");
    h += "</div>";

    h += "<h2>By stage</h2>";
    // Starting at 1 keeps the division below valid when every stage is empty.
    int largest = 1;
    for (const auto st : STAGES) largest = std::max(largest, stats.stage_count(st));
    for (const auto st : STAGES) {
        const int n = stats.stage_count(st);
        // Widths are relative to the fullest stage, not to the total: counts of 3 and 7 give 42
        // and 100.
        const int width = 100 * n / largest;  // whole percent, fraction cut off
        h += "<div class='barrow'><span class='lbl'>" + std::string(st) +
             "</span><span class='bar' style='width:" + std::to_string(width) + "%'></span><span class='num'>" +
             std::to_string(n) + "</span></div>";
    }

    if (!overdue.empty() || !soon.empty()) {
        h += "<h2>Alerts</h2>";
        if (!overdue.empty()) {
            h += "<h3 class='red'>Overdue</h3><ul>";
            for (const auto& it : overdue) {
                // Overdue items carry negative days, so the sign is turned: -5 reads "5 days
                // late".
                h += "<li>" + field(it.entry, "Title") + " - " + field(it.entry, "Deadline") + " (" +
                     std::to_string(-it.days) + " days late)</li>";
            }
            h += "</ul>";
        }
        if (!soon.empty()) {
            h += "<h3 class='orange'>Due soon</h3><ul>";
            for (const auto& it : soon) {
                h += "<li>" + field(it.entry, "Title") + " - " + field(it.entry, "Deadline") + " (in " +
                     std::to_string(it.days) + " days)</li>";
            }
            h += "</ul>";
        }
    }

    h += "<h2>All opportunities</h2><table><tr>";
    // The header and the cells loop over the same column list, which keeps them aligned when a
    // column is added or moved.
    for (const auto col : PIPELINE_COLUMNS) h += "<th>" + std::string(col) + "</th>";
    h += "</tr>";
    // Anything but an array leaves a table with its header row only.
    if (pipeline.is_array()) {
        for (const auto& e : pipeline) {
            h += "<tr>";
            for (const auto col : PIPELINE_COLUMNS) h += "<td>" + field(e, col) + "</td>";
            h += "</tr>";
        }
    }
    h += "</table>";
    h += "<p class='foot'>Drafts are prepared for human review; nothing is auto-submitted.</p>";
    h += "</body></html>";
    return h;
}

}  // namespace mireldev

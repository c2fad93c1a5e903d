/*
 * Turns a filled-in BoardReportContext into the board report, either as a Word document through
 * DocxWriter or as one HTML string that is then written to disk. Both versions take the KPI list,
 * money format, gap lookup, status and awards count from the same helpers, so their figures agree,
 * while headings and sentences are spelled out separately in each. An absent gap, an unreadable
 * chart or blank advice does not stop the report: it shows default figures or leaves that part
 * out. Context text passes through esc before it enters the page.
 */
#include "core/documents/board_report.h"

#include "core/documents/docx_writer.h"
#include "core/documents/text_decode.h"
#include "core/platform/platform.h"
#include "core/storage/org_profile.h"
#include "core/storage/storage.h"
#include "core/util/utf8.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace mireldev {

namespace {

// Used by the Word version; the web page spells its title out in its own markup, so new wording
// has to go in both.
constexpr std::string_view TITLE = "Capital Development \u2014 Board Report";
constexpr std::string_view DEFAULT_ORG = "The Corvell";
constexpr std::string_view CLOSING_NOTE =
    "Prepared with the Corvell Grant Finder & Capital Suite. Replace any sample assumptions with your Division's "
    "actuals before board use. Figures are projections, not commitments.";
// Exclusive limit, counted in characters rather than bytes: the longest heading has 47.
constexpr std::size_t HEADING_MAX_CHARS = 48;
constexpr double CHART_WIDTH_INCHES = 6.2;

std::string org_name(const BoardReportContext& ctx) { return ctx.org.empty() ? std::string(DEFAULT_ORG) : ctx.org; }

// A whole number, halves to the even neighbour, with comma separators.
std::string whole_with_commas(double value) {
    // Going through _m keeps rounding and commas the same as in the money figures. It relies on
    // the "$" coming first: "$12,345" becomes "12,345" and "$-5" becomes "-5".
    const std::string money = _m(value);
    return money.substr(1);  // without the "$"
}

// Takes a fraction, not a percentage: 0.256 gives 25.6, rounded to "26%". A halfway value goes to
// the even neighbour under the default rounding mode, so 0.125 prints "12%". An infinite or
// undefined growth figure prints "0%".
std::string percent_text(double fraction) {
    double v = std::nearbyint(fraction * 100.0);
    if (!std::isfinite(v)) v = 0.0;
    if (v == 0.0) v = 0.0;  // never "-0%"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f%%", v);
    return buf;
}

// "%.0f" of the awards needed: halves to the even neighbour, as printf does.
std::string awards_text(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", std::isfinite(value) ? value : 0.0);
    return buf;
}

// Lets the writers read gap figures without testing for absence. The fallback is static because a
// reference to it is returned and must outlive the call.
const capital::Engine3Gap& gap_of(const BoardReportContext& ctx) {
    static const capital::Engine3Gap empty{};
    return ctx.gap ? *ctx.gap : empty;
}

// Guards the dereference of awards_needed in both writers: true only when the gap and its award
// count are present and the count is not zero. Call it before reading *g.awards_needed.
bool awards_sentence(const BoardReportContext& ctx) {
    return ctx.gap && ctx.gap->awards_needed && *ctx.gap->awards_needed != 0.0;
}

// An absent gap reads as "GAP TO CLOSE", the same as one that is not on track.
std::string status_text(const BoardReportContext& ctx) {
    return ctx.gap && ctx.gap->on_track ? "ON TRACK" : "GAP TO CLOSE";
}

// Text escaped for HTML, quotes included; control characters other than tab
// and line feed are dropped and ill-formed bytes become U+FFFD.
std::string esc(std::string_view text) {
    const std::string safe = utf8_repair(text);
    std::string out;
    out.reserve(safe.size());
    for (const char c : safe) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default:
                // The cast matters: where char is signed, the bytes of a multi-byte UTF-8
                // character are negative and would be dropped as control characters. Carriage
                // returns do go here, so a CR LF pair in the advice yields a single line break.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') break;
                if (c == 0x7f) break;
                out += c;
        }
    }
    return out;
}

// Standard base64 with padding, used to embed the chart in the page. Each three bytes become four
// characters of six bits each, hence the reserved size: 4 bytes need (4 + 2) / 3 * 4 = 8
// characters.
std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round to a huge number for inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over; the missing bits count as zero and "=" fills the group up to
    // four characters. The single byte "M" (77) gives indexes 19 and 16, so "TQ==".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The chart's bytes, or nullopt when there is none or it cannot be read.
std::optional<std::string> chart_bytes(const BoardReportContext& ctx) {
    if (!ctx.chart_png) return std::nullopt;
    std::string bytes;
    std::string error;
    // An empty file counts as no chart, so neither writer has to handle a picture of zero bytes.
    if (!read_file(*ctx.chart_png, bytes, error) || bytes.empty()) return std::nullopt;
    return bytes;
}

// Keeps empty lines, the last one included: "a\n\nb\n" gives "a", "", "b", "". Empty text gives
// one empty line. A carriage return stays on its line, and the caller trims it.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::string _m(double value) { return format_money(value); }

std::string _m(const Json& value) {
    if (value.is_number()) return _m(value.get<double>());
    if (!value.is_string()) return "$0";
    std::string text = trim(value.get<std::string>());
    // std::from_chars accepts a leading minus but not a plus, so "+1500" needs its sign removed to
    // print "$1,500".
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text has to be consumed: "1,234" stops at the comma, leaving ptr short of end, and
    // prints "$0". The finite check is needed because from_chars also parses words such as "inf"
    // and "nan".
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return "$0";
    return _m(v);
}

// Both writers print this list as it stands, so a change of label, order or format here shows in
// the Word and the web version alike.
std::vector<std::pair<std::string, std::string>> _board_kpis(const BoardReportContext& ctx) {
    const auto& d = ctx.dash;
    return {
        {"Base-year total raised", _m(d.base_year_total)},
        {"Year-1 projected capital", _m(d.year1_total)},
        {"Year-3 projected capital", _m(d.year3_total)},
        {"3-year cumulative new capital", _m(d.cumulative)},
        {"Recurring giving run-rate (Yr1 \u2192 Yr3)", _m(d.recurring_y1) + " \u2192 " + _m(d.recurring_y3)},
        {"Active sustainer base (Yr3)", whole_with_commas(d.sustainer_base_y3)},
        {"Funds to programs (Yr1)", _m(d.funds_to_programs_y1)},
        {"Growth vs. base year (Yr3)", percent_text(d.growth_vs_base_y3)},
    };
}

std::optional<std::string> board_advice_heading(std::string_view raw) {
    const std::string line = trim(raw);
    if (line.empty() || utf8_length(line) >= HEADING_MAX_CHARS) return std::nullopt;
    bool letter = false;
    for (const char c : line) {
        // The character functions are undefined for negative values, so each byte is made unsigned
        // first. One lower-case letter is enough to make the line a paragraph: "KEY RISKS" is a
        // heading, "KEY RISKs" is not.
        const auto u = static_cast<unsigned char>(c);
        if (std::islower(u)) return std::nullopt;
        if (std::isupper(u)) letter = true;
    }
    // Without this, lines of digits or punctuation alone, such as "2025" or "---", would pass as
    // headings because they contain no lower-case letter.
    if (!letter) return std::nullopt;
    return capital::title_case_words(line);
}

void save_board_report_docx(const std::filesystem::path& path, const BoardReportContext& ctx) {
    DocxWriter doc;
    doc.set_title(TITLE);
    doc.add_heading(TITLE, 0);
    doc.add_paragraph(std::vector<DocxRun>{{org_name(ctx), true, false}});
    doc.add_paragraph(ctx.date + "   \u2022   Scenario: " + ctx.scenario);
    doc.add_paragraph();

    doc.add_heading("Executive KPI Summary", 1);
    std::vector<std::vector<std::string>> kpis;
    for (auto& [label, value] : _board_kpis(ctx)) kpis.push_back({label, value});
    doc.add_table(kpis, DOCX_LIGHT_GRID_ACCENT_1, false);

    // The blank paragraph is added before the attempt, so it stays even if the picture is refused.
    // Only DocxError is absorbed; other exceptions leave the function before anything is saved.
    if (const auto png = chart_bytes(ctx)) {
        doc.add_paragraph();
        try {
            doc.add_picture(*png, CHART_WIDTH_INCHES);
        } catch (const DocxError&) {
            // A chart that cannot be placed is left out; the report stands without it.
        }
    }

    doc.add_heading("3-Year Revenue Projection (scenario applied)", 1);
    std::vector<std::vector<std::string>> table{{"Engine", "Base Year", "Year 1", "Year 2", "Year 3"}};
    for (const auto& r : ctx.rows) table.push_back({r.label, _m(r.base), _m(r.y1), _m(r.y2), _m(r.y3)});
    table.push_back(
        {"TOTAL CAPITAL RAISED", _m(ctx.totals.base), _m(ctx.totals.y1), _m(ctx.totals.y2), _m(ctx.totals.y3)});
    doc.add_table(table, DOCX_LIGHT_GRID_ACCENT_1, true);

    const auto& g = gap_of(ctx);
    doc.add_heading("Engine 3 \u2014 Grants & Institutional", 1);
    doc.add_paragraph("Status: " + status_text(ctx) + ".  Target " + _m(g.target) + "; probability-weighted pipeline " +
                      _m(g.weighted) + " (of which " + _m(g.awarded) + " already awarded); gap " + _m(g.gap) + ".");
    if (awards_sentence(ctx)) {
        doc.add_paragraph("At the current average grant of " + _m(g.avg_grant) + ", roughly " +
                          awards_text(*g.awards_needed) + " additional award(s) would close the gap.");
    }

    // Advice made only of white space leaves out the whole section, heading included.
    if (!trim(ctx.advice).empty()) {
        doc.add_heading("AI Capital Advisor \u2014 Analysis", 1);
        for (const auto& raw : split_lines(ctx.advice)) {
            const std::string line = trim(raw);
            // Blank advice lines become empty paragraphs, which keeps the spacing of the original
            // text.
            if (line.empty()) {
                doc.add_paragraph();
            } else if (const auto heading = board_advice_heading(line)) {
                doc.add_heading(*heading, 2);
            } else {
                doc.add_paragraph(line);
            }
        }
    }

    doc.add_paragraph();
    doc.add_paragraph(std::vector<DocxRun>{{std::string(CLOSING_NOTE), false, true}});
    doc.save(path);
}

std::string build_board_report_html(const BoardReportContext& ctx) {
    std::string h;
    // Starting capacity only; the string grows past it when a chart is embedded.
    h.reserve(8192);
    h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>Capital Development - Board Report</title><style>\n"
         "body{font:15px/1.5 Georgia,serif;max-width:820px;margin:24px auto;padding:0 16px;color:#222}\n"
         "h1{color:#b71f28;margin-bottom:0}\n"
         "h2{border-bottom:2px solid #d22630;padding-bottom:4px;margin-top:28px}\n"
         ".sub{color:#666;margin-top:4px}\n"
         "table{border-collapse:collapse;width:100%;margin:10px 0}\n"
         "td,th{border:1px solid #ccc;padding:6px 10px}\n"
         "th{background:#f3f3f3;text-align:left}\n"
         "tr.tot{font-weight:bold;background:#faf0f0}\n"
         ".note{color:#888;font-style:italic;font-size:13px;margin-top:24px}\n"
         "@media print{body{margin:0}}\n"
         "</style></head><body>\n";
    h += "<h1>Capital Development &mdash; Board Report</h1>\n";
    h += "<p class=\"sub\"><b>" + esc(org_name(ctx)) + "</b><br>" + esc(ctx.date) +
         " &nbsp;&bull;&nbsp; Scenario: " + esc(ctx.scenario) + "</p>\n";

    h += "<h2>Executive KPI Summary</h2>\n<table>\n";
    for (const auto& [label, value] : _board_kpis(ctx)) {
        h += "<tr><td>" + esc(label) + "</td><td style=\"text-align:right\">" + esc(value) + "</td></tr>\n";
    }
    h += "</table>\n";

    // The picture goes into the page as a data URI, so the HTML needs no image file beside it.
    if (const auto png = chart_bytes(ctx)) {
        h += "<img alt=\"projection chart\" style=\"max-width:100%;margin:16px 0\" src=\"data:image/png;base64," +
             base64(*png) + "\">\n";
    }

    // Builds one right-aligned figure cell and escapes its content, so callers pass plain text,
    // not markup.
    const auto right = [](const std::string& v) { return "<td style=\"text-align:right\">" + esc(v) + "</td>"; };
    h += "<h2>3-Year Revenue Projection</h2>\n<table>\n"
         "<tr><th>Engine</th><th>Base Year</th><th>Year 1</th><th>Year 2</th><th>Year 3</th></tr>\n";
    for (const auto& r : ctx.rows) {
        h += "<tr><td>" + esc(r.label) + "</td>" + right(_m(r.base)) + right(_m(r.y1)) + right(_m(r.y2)) +
             right(_m(r.y3)) + "</tr>\n";
    }
    h += "<tr class=\"tot\"><td>TOTAL CAPITAL RAISED</td>" + right(_m(ctx.totals.base)) + right(_m(ctx.totals.y1)) +
         right(_m(ctx.totals.y2)) + right(_m(ctx.totals.y3)) + "</tr>\n</table>\n";

    const auto& g = gap_of(ctx);
    h += "<h2>Engine 3 &mdash; Grants &amp; Institutional</h2>\n";
    h += "<p><b>Status:</b> " + status_text(ctx) + ". Target " + _m(g.target) + "; weighted pipeline " +
         _m(g.weighted) + " (" + _m(g.awarded) + " awarded); gap <b>" + _m(g.gap) + "</b>.";
    if (awards_sentence(ctx)) {
        h += " At avg grant " + _m(g.avg_grant) + ", ~" + awards_text(*g.awards_needed) + " more award(s) close it.";
    }
    h += "</p>\n";

    if (!trim(ctx.advice).empty()) {
        // Escaping has to come before the line breaks are inserted; the other way round, each
        // "<br>" would itself be escaped and show as text. Unlike the Word version, this one does
        // not look for headings in the advice.
        std::string advice = esc(ctx.advice);
        std::string with_breaks;
        for (const char c : advice) {
            if (c == '\n')
                with_breaks += "<br>";
            else
                with_breaks += c;
        }
        h += "<h2>AI Capital Advisor - Analysis</h2>\n<p>" + with_breaks + "</p>\n";
    }

    h += "<p class=\"note\">" + esc(CLOSING_NOTE) + "</p>\n</body></html>\n";
    return h;
}

void save_board_report_html(const std::filesystem::path& path, const BoardReportContext& ctx) {
    std::string error;
    if (!platform::atomic_write(path, build_board_report_html(ctx), error)) {
        // In C++20 u8string holds char8_t, which does not join with std::string, so the UTF-8
        // bytes are copied over for the message.
        const std::u8string name = path.u8string();
        throw DocumentWriteError("Could not write " + std::string(name.begin(), name.end()) + ": " + error);
    }
}

}  // namespace mireldev

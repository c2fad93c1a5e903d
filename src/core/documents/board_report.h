#pragma once
// The capital plan's board report: the executive KPIs, the projection chart,
// the three-year projection table, the Engine 3 (grants) status and the AI
// Capital Advisor's brief, as a Word document or as one self-contained web
// page. The writers compute nothing of the model: every figure arrives in the
// context. Both replace an existing file in one step and throw
// DocumentWriteError naming the file and the system's reason on failure.
#include "core/capital/capital_model.h"
#include "core/documents/document_error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mireldev {

struct BoardReportContext {
    std::string org;  // empty prints as "The Corvell"
    std::string date;
    std::string scenario;
    capital::CapitalDashboard dash;
    std::vector<capital::EngineRow> rows;
    capital::ProjectionTotals totals;
    std::optional<capital::Engine3Gap> gap;  // absent reads as an empty record
    std::string advice;
    std::optional<std::filesystem::path> chart_png;
};

// "$" and whole dollars (halves to the even neighbour) with comma thousands
// separators; "$-1,234" for a negative amount.
std::string _m(double value);
// A number, or a text that is a plain decimal number, formatted as above;
// anything else (absent, null, words, "1,234") prints "$0".
std::string _m(const Json& value);

// The eight executive KPIs, label and value, in their fixed order.
std::vector<std::pair<std::string, std::string>> _board_kpis(const BoardReportContext& ctx);

// The level-2 heading an advice line becomes in the Word version, or nullopt
// for a paragraph: a trimmed line under 48 characters, with a letter and no
// lower-case letter, title-cased.
std::optional<std::string> board_advice_heading(std::string_view line);

// The web page as text.
std::string build_board_report_html(const BoardReportContext& ctx);

void save_board_report_docx(const std::filesystem::path& path, const BoardReportContext& ctx);
void save_board_report_html(const std::filesystem::path& path, const BoardReportContext& ctx);

}  // namespace mireldev

#pragma once
// The normalised result row every source produces and every table, scorer,
// prompt and export reads, and the log callback sources report through.
#include "core/util/json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// A JSON object with the text keys "Source", "Title", "Funder", "Status",
// "Close Date", "Link", "Notes" (also the column titles). Scoring adds "Fit",
// "Win", `_win_label` and `_win_factors`; keys starting with "_" are hidden.
using GrantRow = Json;
using GrantRows = std::vector<GrantRow>;

// One line of plain text: no time stamp, no line break. May be empty (then
// nothing is reported). Called on the thread that runs the source.
using LogFn = std::function<void(std::string_view)>;

// The seven base keys, in their column order.
GrantRow make_row(std::string source, std::string title, std::string funder, std::string status, std::string close_date,
                  std::string link, std::string notes);

// The row's value under `key` as text: "" when absent, null or not text.
std::string row_text(const GrantRow& row, std::string_view key);

}  // namespace mireldev

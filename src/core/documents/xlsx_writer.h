#pragma once
// A small Excel (.xlsx) writer for exporting a list of records: one
// worksheet, text cells only. Nothing here throws for a file that cannot be
// written: a failure is reported in the result, since a locked or
// unwritable target is an ordinary event of an export.
#include "core/util/json.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace mireldev {

struct XlsxWriteResult {
    bool ok = false;
    bool locked = false;  // the target was locked or access to it was denied
    std::string error;    // why it failed, for the user; "" when ok
};

// Column widths, in Excel's character units: the longest line of a column
// plus a margin, from XLSX_MIN_WIDTH up to XLSX_MAX_WIDTH.
inline constexpr std::size_t XLSX_MIN_WIDTH = 8;
inline constexpr std::size_t XLSX_MAX_WIDTH = 60;
double xlsx_column_width(std::size_t characters);

// Writes `path` (replacing a file there) as one worksheet: a header row of
// `columns`, then one row per record of `rows` (a JSON array) holding its
// values for those columns (missing keys give empty cells; other keys,
// hidden ones included, are not written; a value that is not text is
// written as compact JSON; a text is cut to Excel's 32,767 characters).
// Each column is sized to its text and the header row stays frozen in view.
XlsxWriteResult write_rows_xlsx(const std::filesystem::path& path, const Json& rows,
                                std::span<const std::string_view> columns);

}  // namespace mireldev

#pragma once
// Exporting a list of records to an .xlsx workbook, with the save dialog,
// the log line and the messages the user sees.
#include "core/util/json.h"
#include "ui/app_context.h"

#include <QString>
#include <cstddef>
#include <span>
#include <string_view>

namespace mireldev::ui {

struct XlsxWriteResult {
    bool ok = false;
    bool locked = false;  // the target was locked or access to it was denied
    QString error;        // why it failed, for the user
};

// Column widths, in Excel's character units: the longest line of a column
// plus a margin, from XLSX_MIN_WIDTH up to XLSX_MAX_WIDTH.
inline constexpr std::size_t XLSX_MIN_WIDTH = 8;
inline constexpr std::size_t XLSX_MAX_WIDTH = 60;
double xlsx_column_width(std::size_t characters);

// One worksheet: a header row of `columns`, then one row per record holding
// its values for those columns (missing keys give empty cells; other keys,
// hidden ones included, are not written). Each column is sized to its text
// and the header row stays frozen in view.
XlsxWriteResult write_rows_xlsx(const QString& path, const Json& rows, std::span<const std::string_view> columns);

// Asks for the target (proposing stem + "_YYYYMMDD_HHMM.xlsx"), writes it,
// logs and reports. No rows: "Nothing to export". Cancel stops quietly.
void _export_rows(AppContext& ctx, const Json& rows, std::span<const std::string_view> columns, const QString& stem);

}  // namespace mireldev::ui

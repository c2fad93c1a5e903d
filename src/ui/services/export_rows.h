#pragma once
// Exporting a list of records to an .xlsx workbook (core's write_rows_xlsx),
// with the save dialog, the log line and the messages the user sees.
#include "core/util/json.h"
#include "ui/app_context.h"

#include <QString>
#include <span>
#include <string_view>

namespace mireldev::ui {

// Asks for the target (proposing stem + "_YYYYMMDD_HHMM.xlsx"), writes it,
// logs and reports. No rows: "Nothing to export". Cancel stops quietly.
void _export_rows(AppContext& ctx, const Json& rows, std::span<const std::string_view> columns, const QString& stem);

}  // namespace mireldev::ui

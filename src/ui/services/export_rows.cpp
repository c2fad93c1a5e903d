/*
 * Carries one export from the empty check to the closing message: propose a name, ask, write the
 * workbook, report. The log line is reached only after a successful write.
 */
#include "ui/services/export_rows.h"

#include "core/documents/xlsx_writer.h"
#include "ui/text_conv.h"

#include <QDateTime>
#include <QDir>

namespace mireldev::ui {

void _export_rows(AppContext& ctx, const Json& rows, std::span<const std::string_view> columns, const QString& stem) {
    if (!rows.is_array() || rows.empty()) {
        ctx.dialogs().information("Nothing to export", "No rows to export yet.");
        return;
    }
    // The stamp stops at the minute, so two exports within one minute propose the same name.
    const QString name = stem + "_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmm") + ".xlsx";
    const QString proposed = QDir::home().filePath(name);
    const QString path = ctx.dialogs().save_file("Export", proposed, "Excel files (*.xlsx)");
    if (path.isEmpty()) return;
    const XlsxWriteResult written = write_rows_xlsx(_fs_path(path), rows, columns);
    // Tested before ok so that a locked file gets advice the user can act on, not the writer's
    // error text.
    if (written.locked) {
        ctx.dialogs().critical("File is locked", "Close the file if it's open in Excel and retry.");
        return;
    }
    if (!written.ok) {
        ctx.dialogs().critical("Export failed", qs(written.error));
        return;
    }
    ctx.log("Exported " + QString::number(rows.size()) + " row(s) to: " + path);
    ctx.dialogs().information("Export complete", "Saved to:\n" + path);
}

}  // namespace mireldev::ui

/*
 * Turns the document's pipeline into two files, a calendar and a report. Both routines build the
 * whole text in memory, then ask for a target and write it, so a cancelled dialog writes nothing.
 * A failed write ends in an error box with the text from write_user_file.
 */
#include "ui/services/pipeline_files.h"

#include "core/pipeline/calendar.h"
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"
#include "core/pipeline/report.h"
#include "core/platform/platform.h"
#include "core/util/dates.h"
#include "ui/text_conv.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <filesystem>

namespace mireldev::ui {

namespace {

// The stem brings its own trailing underscore: "grant_report_" and ".html" on 5 March 2025 give
// grant_report_20250305.html in the home folder.
QString proposed(const QString& stem, const QString& suffix) {
    return QDir::home().filePath(stem + QDate::currentDate().toString("yyyyMMdd") + suffix);
}
}  // namespace

void write_deadline_calendar(AppContext& ctx) {
    const IcsCalendar cal = build_ics(json_array(ctx.document().data(), "pipeline"),
                                      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    // Checked before the file dialog, so the user isn't asked where to save a calendar without
    // events.
    if (cal.events == 0) {
        ctx.dialogs().information("No dated deadlines", "Add deadlines (MM/DD/YYYY) to pipeline items first.");
        return;
    }
    const QString path =
        ctx.dialogs().save_file("Export calendar", proposed("grant_deadlines_", ".ics"), "Calendar (*.ics)");
    if (path.isEmpty()) return;
    std::string error;
    if (!platform::write_user_file(_fs_path(path), cal.text, error)) {
        ctx.dialogs().critical("Export failed", QString::fromStdString(error));
        return;
    }
    ctx.dialogs().information("Calendar exported",
                              "Wrote " + QString::number(cal.events) + " deadline(s) to:\n" + path +
                                  "\n\nImport into Google Calendar or Outlook for a 3-day-before alert on each "
                                  "deadline.");
}

void write_pipeline_report(AppContext& ctx) {
    const Json pipeline = json_array(ctx.document().data(), "pipeline");
    const DeadlineScan scan = upcoming_and_overdue(pipeline, local_today());
    // Finished before the dialog opens, so the report shows the pipeline and time of the request,
    // however long the user takes to choose a name.
    const std::string html =
        build_html_report(pipeline_stats(pipeline), pipeline, scan.overdue, scan.soon, local_now());
    const QString path = ctx.dialogs().save_file("Save report", proposed("grant_report_", ".html"), "HTML (*.html)");
    if (path.isEmpty()) return;
    std::string error;
    if (!platform::write_user_file(_fs_path(path), html, error)) {
        ctx.dialogs().critical("Report failed", QString::fromStdString(error));
        return;
    }
    ctx.log("Report written: " + path);
    // QtDesktop turns the path into a file URL, and a relative path would give a relative URL, so
    // it is made absolute first.
    if (!ctx.desktop().open_file(QFileInfo(path).absoluteFilePath())) {
        // Without a browser for web pages the report would seem to vanish.
        ctx.show_status("Report saved, but no web browser opened it: " + path, 15000);
    }
}

}  // namespace mireldev::ui

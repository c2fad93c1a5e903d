#pragma once
// The two pipeline files the user saves: the deadline calendar (.ics) and
// the printable HTML report.
#include "ui/app_context.h"

namespace mireldev::ui {

// Builds the calendar of the whole pipeline, asks for the target and writes
// it; "No dated deadlines" when no entry has a readable deadline.
void write_deadline_calendar(AppContext& ctx);

// Builds the report, asks for the target, writes it, opens it in the
// browser and logs "Report written: <path>".
void write_pipeline_report(AppContext& ctx);

}  // namespace mireldev::ui

#pragma once
// The printable pipeline report: one self-contained UTF-8 HTML page with the
// key figures, a bar per stage, the deadline alerts and every entry.
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"

#include <chrono>
#include <string>
#include <string_view>

namespace mireldev {

// Replaces "&", "<" and ">" with their entities; quotes stay.
std::string html_escape(std::string_view text);

// `stats` belong to `pipeline`; `overdue` and `soon` come from
// upcoming_and_overdue. The "Alerts" section appears only when one of them
// is not empty.
std::string build_html_report(const PipelineStats& stats, const Json& pipeline,
                              const std::vector<DeadlineItem>& overdue, const std::vector<DeadlineItem>& soon,
                              std::chrono::local_seconds now);

}  // namespace mireldev

#pragma once
// Deadline arithmetic of the pipeline: which grants are overdue or due soon,
// the urgency of one deadline, and the start-up reminder's text. Every
// function takes today's date from the caller.
#include "core/util/json.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// The local wall-clock time, from the system clock.
std::chrono::local_seconds local_now();

// Days from `today` to `date` (negative when past).
int days_between(std::chrono::year_month_day today, std::chrono::year_month_day date);

// One dated pipeline entry: days from today to its deadline, and a copy of it.
struct DeadlineItem {
    int days = 0;
    Json entry;
};

struct DeadlineScan {
    std::vector<DeadlineItem> overdue;  // days < 0, most overdue first
    std::vector<DeadlineItem> soon;     // 0..DEADLINE_SOON_DAYS, nearest first
};

// Entries in the stages "Awarded" and "Declined" and entries without a
// readable deadline are left out; equal days keep pipeline order.
DeadlineScan upcoming_and_overdue(const Json& pipeline, std::chrono::year_month_day today);

enum class Urgency { none, overdue, soon, later };

// How pressing a deadline text is, whatever the stage: none when unreadable.
Urgency deadline_urgency(std::string_view deadline, std::chrono::year_month_day today);

// The reminder text, or "" when both lists are empty. Titles are cut to 60
// characters and each section lists at most five entries.
std::string reminder_message(const DeadlineScan& scan);

// The reminder as a tray notification shows it: "  - " becomes "- ".
std::string tray_message(std::string_view message);

}  // namespace mireldev

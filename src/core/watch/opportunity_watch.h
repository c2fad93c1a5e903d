#pragma once
// Pursued Grants.gov opportunities watched for changes. A pipeline entry that
// came from Grants.gov keeps, under WATCH_KEY, what Grants.gov said when it
// was last looked at:
//   {"id": opportunity id, "status": "Posted", "close_date": "08/03/2026",
//    "title": ..., "award_ceiling": "1200000"}
// ("award_ceiling" only once a check has read it: search results lack it).
// Entries without the record (added before it existed, typed in by hand) are
// not watched. Pure functions; nothing here throws on any content.
#include "core/util/json.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

inline constexpr std::string_view WATCH_KEY = "grants_gov";

// Document key of the date (YYYY-MM-DD) of the last change check.
inline constexpr std::string_view CHANGES_CHECKED_KEY = "changes_checked";

// True when the start-up change check should run on `today`: the setting
// WATCH_ON_START_KEY is on and no check has run today (or the stored date
// cannot be read, or lies ahead of today).
bool start_up_check_due(const Json& document, std::chrono::year_month_day today);

// The watch record for a pipeline entry made from `grant` (a GrantRow): null
// unless the row is from Grants.gov and carries an opportunity id.
Json watch_record_from_row(const Json& grant);

// The opportunity id the entry is watched under; "" when it is not watched.
std::string watched_id(const Json& entry);

// True when a check looks at the entry: it is watched and its stage is
// neither "Awarded" nor "Declined".
bool is_checked_for_changes(const Json& entry);

// What a fetchOpportunity reply's `data` says now. Texts are "" when the
// reply does not say.
struct OpportunityNow {
    std::string status;         // "Forecasted", "Posted", "Closed", "Archived"
    std::string close_date;     // MM/DD/YYYY
    std::string award_ceiling;  // whole dollars as digits
    std::string title;
};
// Award ceilings above this are read as not given: no grant is that large,
// and such a figure only comes from a broken reply.
inline constexpr double MAX_AWARD_CEILING = 10e9;

// Texts are decoded from HTML character references; an award ceiling above
// MAX_AWARD_CEILING is left out.
OpportunityNow read_opportunity(const Json& data);

enum class ChangeField { close_date, status, award_ceiling, title };

struct OpportunityChange {
    ChangeField field = ChangeField::close_date;
    std::string what;  // "Close date", "Status", "Award ceiling", "Title"
    // As shown: what the tick replaces in the entry ("(none)" when empty),
    // with what Grants.gov said before in brackets when the user has changed
    // the entry since; for the ceiling, whether the Amount follows.
    std::string old_text;
    std::string new_text;
    std::string new_value;  // the value stored when applied
};

// The differences between what the entry's record holds and `now`. A field
// the reply does not give is never a change; a record field that is absent
// (the award ceiling before the first check) is learned, not reported.
std::vector<OpportunityChange> compare_opportunity(const Json& entry, const OpportunityNow& now);

// The entry with the record's absent fields filled from `now` (nothing else
// changes); the same entry when there is nothing to learn.
Json learn_unknown_fields(const Json& entry, const OpportunityNow& now);

// Applies one change to the entry and its record: the close date becomes the
// "Deadline", the title the "Title"; a status change and an award ceiling
// change are noted at the end of "Notes" with `today`, and the ceiling also
// becomes the "Amount" (as money) when that was empty or the old ceiling.
void apply_change(Json& entry, const OpportunityChange& change, std::chrono::year_month_day today);

// The user has decided against the change: the record takes the new value,
// so that it is not listed again, and the entry's own fields stay as they are.
void dismiss_change(Json& entry, const OpportunityChange& change);

}  // namespace mireldev

#pragma once
// What a saved search has shown before, so that its next run can say what is
// new. Each saved search record (`term`, `state`) may carry `seen`, a list of
// compact row keys, oldest first and at most SEEN_KEYS_MAX long, and
// `last_run`, the YYYY-MM-DD date of its last run. Records without them (older
// documents) read as never run. Pure functions; nothing here throws on any
// content.
#include "core/util/json.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Document key of the setting "Check my saved searches when MirelDev starts"
// (true/false, off when absent). It also starts the daily change check of the
// pipeline (opportunity_watch.h).
inline constexpr std::string_view WATCH_ON_START_KEY = "check_saved_searches_on_start";

// How many row keys one saved search remembers; the oldest go first.
inline constexpr std::size_t SEEN_KEYS_MAX = 2000;

// A title for comparing: ASCII letters lower-cased, runs of white space made
// one blank, surrounding blanks removed.
std::string normalised_title(std::string_view title);

// The compact key of a result row: "opp:" + the Grants.gov opportunity number
// (read from the row's Notes, "Opp #" up to the next ";") where there is one,
// else the row's "Source" + "|" + its normalised title cut to 120 characters.
std::string row_key(const Json& row);

// The index of the saved search with exactly this term and state in
// `saved_searches`; -1 when there is none.
int find_saved_search(const Json& saved_searches, std::string_view term, std::string_view state);

// One run of a saved search compared with what it showed before.
struct SavedSearchRun {
    // One flag per row of the run, in order: true when its key was not seen.
    std::vector<bool> is_new;
    int new_count = 0;
    // True when the record had no `seen` list: nothing is marked new then.
    bool first_run = false;
    // The date of the previous run as MM/DD/YYYY; "" when unknown.
    std::string since;
    // The record with `seen` and `last_run` brought up to date: keys of this
    // run move to the end, and the list keeps the newest SEEN_KEYS_MAX.
    Json record;
};

// Compares `rows` (a JSON array of GrantRow) with `record`'s seen list.
// Non-object rows count as not new and add no key.
SavedSearchRun note_saved_search_run(const Json& record, const Json& rows, std::chrono::year_month_day today);

}  // namespace mireldev

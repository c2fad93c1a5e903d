/*
 * Reduces result rows to short text keys and compares the keys of one run with those a saved
 * search stored before. note_saved_search_run drives it: it reads the stored keys, asks row_key
 * for the key of each object row, flags the rows whose key is unknown and builds the list for the
 * next run. It works on its own copy of the record, so the caller must store the returned one, or
 * the next run compares with the old keys.
 */
#include "core/watch/saved_search_news.h"

#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <cstdio>
#include <deque>
#include <unordered_set>

namespace mireldev {

namespace {

constexpr std::size_t TITLE_KEY_CHARS = 120;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The Grants.gov opportunity number in a row's Notes ("id=...; Opp #NUMBER").
std::string opportunity_number(const Json& row) {
    const std::string notes = json_text(row, "Notes");
    const auto at = notes.find("Opp #");
    if (at == std::string::npos) return {};
    const auto start = at + 5;
    const auto end = notes.find(';', start);
    // For "id=7; Opp #AB-12; x", at is 6, start 11 and end 16, so the five characters "AB-12" are
    // taken; without a closing ";" the rest of the notes is.
    std::string number =
        trim(std::string_view(notes).substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Taken as a number, "N/A" would give all such rows the one key "opp:N/A".
    if (number == "N/A") return {};
    return number;
}

std::string us_date(std::chrono::year_month_day d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                  static_cast<int>(d.year()));
    return buf;
}

}  // namespace

std::string normalised_title(std::string_view title) {
    std::string out;
    bool pending_blank = false;
    for (char c : title) {
        if (blank(c)) {
            // White space is only noted here and written before the next other character, so
            // leading and trailing runs vanish: "  A   b " becomes "a b".
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out.push_back(' ');
        pending_blank = false;
        out.push_back(c);
    }
    return ascii_lower(out);
}

std::string row_key(const Json& row) {
    if (const std::string number = opportunity_number(row); !number.empty()) return "opp:" + number;
    return json_text(row, "Source") + "|" + utf8_left(normalised_title(json_text(row, "Title")), TITLE_KEY_CHARS);
}

int find_saved_search(const Json& saved_searches, std::string_view term, std::string_view state) {
    if (!saved_searches.is_array()) return -1;
    for (std::size_t i = 0; i < saved_searches.size(); ++i) {
        const Json& s = saved_searches[i];
        if (json_text(s, "term") == term && json_text(s, "state") == state) return static_cast<int>(i);
    }
    return -1;
}

SavedSearchRun note_saved_search_run(const Json& record, const Json& rows, std::chrono::year_month_day today) {
    SavedSearchRun run;
    run.record = record.is_object() ? record : Json::object();
    const Json* seen = nullptr;
    if (const auto it = run.record.find("seen"); it != run.record.end() && it->is_array()) seen = &*it;
    // An empty list still counts as an earlier run: every object row is then new.
    run.first_run = seen == nullptr;
    if (const auto last = parse_date(json_text(run.record, "last_run"))) run.since = us_date(*last);

    std::unordered_set<std::string> known;
    std::deque<std::string> order;
    if (seen) {
        for (const auto& k : *seen) {
            // The keys are copied out because seen points into run.record, whose list is replaced
            // at the end. A repeated key keeps its first place, and entries that are not strings
            // are dropped.
            if (k.is_string() && known.insert(k.get<std::string>()).second) order.push_back(k.get<std::string>());
        }
    }

    std::vector<std::string> keys;
    std::unordered_set<std::string> this_run;
    const Json empty = Json::array();
    const Json& list = rows.is_array() ? rows : empty;
    for (const auto& row : list) {
        if (!row.is_object()) {
            run.is_new.push_back(false);
            continue;
        }
        std::string key = row_key(row);
        // known does not grow in this loop: two rows sharing an unseen key are both flagged and
        // counted, though the key is stored once.
        const bool fresh = !run.first_run && !known.contains(key);
        run.is_new.push_back(fresh);
        if (fresh) ++run.new_count;
        if (this_run.insert(key).second) keys.push_back(std::move(key));
    }

    // Keys of this run move to the end, so the ones dropped first are those
    // not shown for the longest time.
    Json out = Json::array();
    std::vector<std::string> kept;
    for (auto& k : order) {
        if (!this_run.contains(k)) kept.push_back(std::move(k));
    }
    for (auto& k : keys) kept.push_back(std::move(k));
    // With 1990 older keys and 30 from this run, kept holds 2020, skip is 20 and the 20 oldest go.
    const std::size_t skip = kept.size() > SEEN_KEYS_MAX ? kept.size() - SEEN_KEYS_MAX : 0;
    for (std::size_t i = skip; i < kept.size(); ++i) out.push_back(std::move(kept[i]));
    run.record["seen"] = std::move(out);
    run.record["last_run"] = iso_date(today);
    return run;
}

}  // namespace mireldev

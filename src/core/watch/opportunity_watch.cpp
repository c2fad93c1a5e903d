/*
 * Follows Grants.gov opportunities by comparing a fresh reply with the record kept in the pipeline
 * entry under WATCH_KEY. read_opportunity boils the reply down to plain texts, compare_opportunity
 * lists where they differ from the record, and learn_unknown_fields fills in what the record
 * lacks. A listed change is then settled by apply_change, which also edits the entry, or by
 * dismiss_change, which does not. Both store new_value in the record, and that is what stops the
 * same reply from raising the change again. The record therefore holds what Grants.gov said, while
 * the entry's own fields hold what the user sees and may edit.
 */
#include "core/watch/opportunity_watch.h"

#include "core/ai/retrieval.h"
#include "core/pipeline/pipeline.h"
#include "core/storage/org_profile.h"
#include "core/util/amounts.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"
#include "core/watch/saved_search_news.h"

#include <cmath>
#include <cstdio>

namespace mireldev {

namespace {

// Gives a reference to a shared null when there is nothing to find, so lookups can be chained
// without tests in between. A found member is a reference into `obj`, which must outlive it and
// not be changed meanwhile.
const Json& member(const Json& obj, std::string_view key) {
    static const Json null_value;
    if (!obj.is_object()) return null_value;
    const auto it = obj.find(key);
    return it == obj.end() ? null_value : *it;
}

// Text, or a whole number written out; "" for anything else.
std::string value_text(const Json& v) {
    if (v.is_string()) return trim(v.get<std::string>());
    if (v.is_number_integer()) {
        return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound keeps the printed number to 16 characters or so, well inside the buffer, and
        // in the range where a double still holds whole numbers exactly. 1200000.0 becomes
        // "1200000".
        if (!std::isfinite(d) || std::fabs(d) >= 1e15) return {};
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", std::round(d));
        return buf;
    }
    return {};
}

std::string us_date(std::chrono::year_month_day d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                  static_cast<int>(d.year()));
    return buf;
}

// A Grants.gov date: the "...Str" form "2026-08-03-00-00-00" when given,
// else the text form "Aug 03, 2026 12:00:00 AM EDT". MM/DD/YYYY or "".
std::string service_date(const Json& block, std::string_view key) {
    const std::string str = value_text(member(block, std::string(key) + "Str"));
    if (str.size() >= 10) {
        // The first ten characters are the "2026-08-03" part. If they are no date, the text form
        // below still gets its turn.
        if (const auto d = parse_date(str.substr(0, 10))) return us_date(*d);
    }
    const std::string text = value_text(member(block, key));
    // Twelve characters are exactly "Aug 03, 2026", which cuts off the time of day that parse_date
    // would refuse as trailing text. Other lengths, such as "8/3/2026" or "March 15, 2026", are
    // left to the whole-text attempt below.
    if (text.size() >= 12) {
        if (const auto d = parse_date(text.substr(0, 12))) return us_date(*d);
    }
    if (const auto d = parse_date(text)) return us_date(*d);
    return {};
}

std::string title_case(std::string_view text) {
    std::string out;
    bool start = true;
    for (char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter) {
            // Upper and lower case ASCII letters differ only in bit 0x20, so clearing it gives 'P'
            // and setting it gives 'p'. On other characters this would do damage, hence the letter
            // test first.
            out.push_back(start ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20));
            start = false;
        } else {
            out.push_back(c);
            start = true;
        }
    }
    return out;
}

std::string collapse(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A blank is only remembered, and written once a further character arrives. Leading
            // and trailing blanks thus vanish and a run of them becomes one space.
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

bool same_date(const std::string& a, const std::string& b) {
    const auto da = parse_date(a);
    const auto db = parse_date(b);
    // Compared as dates when both can be read, so "2026-08-03" equals "08/03/2026". Otherwise the
    // trimmed texts decide, which makes two empty fields equal and an empty one differ from any
    // date.
    if (da && db) return *da == *db;
    return trim(a) == trim(b);
}

std::string money_text(const std::string& digits) {
    // An empty text means the ceiling is not known, and is shown as such rather than as an amount
    // of zero.
    return digits.empty() ? std::string("(none)") : format_money(parse_amount(digits));
}

std::string shown(const std::string& text) { return text.empty() ? std::string("(none)") : text; }

// A title as compared and shown: search results carry "&amp;" where the
// opportunity itself has "&".
std::string plain_title(std::string_view text) { return collapse(decode_html_entities(text)); }

// What the old value of a field reads as in the changes list: the entry's own
// value, which the tick replaces, and what Grants.gov said before when the
// user has since changed the entry.
std::string replaced_text(const std::string& in_entry, const std::string& said_before, bool same) {
    return same ? shown(in_entry) : shown(in_entry) + " (Grants.gov said " + shown(said_before) + ")";
}

// True when a new award ceiling also becomes the entry's "Amount": the
// Amount is empty, or equal to the ceiling Grants.gov said before. Otherwise
// the Amount is the sum the unit asks for, and stays.
bool ceiling_sets_amount(const Json& entry) {
    const Json& amount = member(entry, "Amount");
    if (amount.is_null() || (amount.is_string() && trim(amount.get<std::string>()).empty())) return true;
    const std::string before = json_text(member(entry, WATCH_KEY), "award_ceiling");
    // Text without a number parses as 0, and so does an empty record. Without the emptiness test
    // an Amount of "TBD" would equal an unknown ceiling and be overwritten.
    return !before.empty() && parse_amount_value(amount) == parse_amount(before);
}

// The entry's "Amount" as shown; "(none)" when empty.
std::string entry_amount_text(const Json& entry) {
    const Json& amount = member(entry, "Amount");
    if (amount.is_string()) return shown(trim(amount.get<std::string>()));
    if (amount.is_number()) return format_money(parse_amount_value(amount));
    return shown({});
}

}  // namespace

void dismiss_change(Json& entry, const OpportunityChange& change) {
    if (!entry.is_object()) return;
    const std::string key(WATCH_KEY);
    // A record made here has no "id", so watched_id still gives "" and the entry does not become
    // watched by this.
    if (!entry.contains(key) || !entry[key].is_object()) entry[key] = Json::object();
    // Indexed by the enum's value, so the order must match ChangeField: close_date is 0, status 1,
    // award_ceiling 2, title 3.
    static constexpr const char* FIELDS[] = {"close_date", "status", "award_ceiling", "title"};
    entry[key][FIELDS[static_cast<int>(change.field)]] = change.new_value;
}

bool start_up_check_due(const Json& document, std::chrono::year_month_day today) {
    if (!json_bool(document, WATCH_ON_START_KEY)) return false;
    const auto last = parse_date(json_text(document, CHANGES_CHECKED_KEY));
    return !last || *last != today;
}

Json watch_record_from_row(const Json& grant) {
    if (json_text(grant, "Source") != "Grants.gov") return nullptr;
    const std::string id = _grants_opp_id(grant);
    if (id.empty()) return nullptr;
    // Empty columns are stored as "", which counts as known: a value read later is reported as a
    // change from it, not quietly learned. The award ceiling is left out altogether, so the first
    // check that finds one learns it.
    return Json{{"id", id},
                {"status", trim(json_text(grant, "Status"))},
                {"close_date", trim(json_text(grant, "Close Date"))},
                {"title", json_text(grant, "Title")}};
}

std::string watched_id(const Json& entry) { return trim(json_text(member(entry, WATCH_KEY), "id")); }

bool is_checked_for_changes(const Json& entry) {
    if (watched_id(entry).empty()) return false;
    const std::string stage = entry_stage(entry);
    return stage != "Awarded" && stage != "Declined";
}

OpportunityNow read_opportunity(const Json& data) {
    OpportunityNow now;
    const std::string ost = ascii_lower(value_text(member(data, "ost")));
    const std::string doc_type = ascii_lower(value_text(member(data, "docType")));
    // `ost` takes precedence, and docType is consulted only when it is empty. With ost "closed"
    // and docType "forecast" the status is "Closed" and the synopsis block is read.
    if (!ost.empty()) {
        now.status = title_case(ost);
    } else if (doc_type == "forecast") {
        now.status = "Forecasted";
    } else if (doc_type == "synopsis") {
        now.status = "Posted";
    }
    // A forecast's dates and amounts are estimates kept in its own block.
    const bool forecast = now.status == "Forecasted" || (ost.empty() && doc_type == "forecast");
    // A missing block gives the shared null from member, so the date and the ceiling simply come
    // out empty.
    const Json& block = forecast ? member(data, "forecast") : member(data, "synopsis");
    now.close_date = forecast ? service_date(block, "estApplicationResponseDate") : service_date(block, "responseDate");
    const std::string ceiling = value_text(member(block, "awardCeiling"));
    // No grant is larger than MAX_AWARD_CEILING: a larger figure is a broken
    // reply, and is read as no figure at all.
    if (const double amount = ceiling.empty() ? 0.0 : parse_amount(ceiling);
        amount > 0 && amount <= MAX_AWARD_CEILING) {
        char buf[32];
        // Stored as bare digits so that later checks can parse it again: "1,200,000.00" becomes
        // "1200000". The maximum has eleven digits, which the buffer easily holds.
        std::snprintf(buf, sizeof buf, "%.0f", std::round(amount));
        now.award_ceiling = buf;
    }
    now.title = plain_title(value_text(member(data, "opportunityTitle")));
    return now;
}

std::vector<OpportunityChange> compare_opportunity(const Json& entry, const OpportunityNow& now) {
    std::vector<OpportunityChange> out;
    const Json& record = member(entry, WATCH_KEY);
    if (!record.is_object()) return out;
    // A value of another type counts as unknown, the same test learn_unknown_fields uses. Each
    // field is therefore either compared or learned, never both.
    const auto known = [&](std::string_view key) { return record.contains(key) && record.at(key).is_string(); };

    if (!now.close_date.empty() && known("close_date")) {
        const std::string before = json_text(record, "close_date");
        if (!same_date(before, now.close_date)) {
            const std::string deadline = trim(json_text(entry, "Deadline"));
            // Whether there is a change depends on the record alone; the Deadline only shapes the
            // old text. With "08/03/2026" in the record, a Deadline edited to "08/10/2026" and a
            // reply of "08/17/2026", it reads "08/10/2026 (Grants.gov said 08/03/2026)".
            out.push_back({ChangeField::close_date, "Close date",
                           replaced_text(deadline, before, same_date(deadline, before)), now.close_date,
                           now.close_date});
        }
    }
    if (!now.status.empty() && known("status")) {
        const std::string before = json_text(record, "status");
        // Letter case is ignored, so a stored "POSTED" against "Posted" is no change.
        if (ascii_lower(trim(before)) != ascii_lower(now.status)) {
            out.push_back({ChangeField::status, "Status", shown(before), now.status, now.status});
        }
    }
    if (!now.award_ceiling.empty() && known("award_ceiling")) {
        const std::string before = json_text(record, "award_ceiling");
        // Compared as numbers, so "1,200,000" and "1200000" are the same ceiling.
        if (parse_amount(before) != parse_amount(now.award_ceiling)) {
            // The Amount is what the unit asks for; it follows the ceiling
            // only when it was the ceiling, or empty.
            const std::string old_text =
                ceiling_sets_amount(entry)
                    ? money_text(before)
                    : money_text(before) + " (your Amount " + entry_amount_text(entry) + " stays; noted in Notes)";
            // The shown text is formatted money, but the stored value stays the bare digits.
            out.push_back({ChangeField::award_ceiling, "Award ceiling", old_text, money_text(now.award_ceiling),
                           now.award_ceiling});
        }
    }
    if (!now.title.empty() && known("title")) {
        const std::string before = json_text(record, "title");
        const std::string title = plain_title(now.title);
        // Both sides are decoded and have their blanks collapsed, so a stored "R&amp;D  Grants"
        // matches "R&D Grants" and is not listed.
        if (plain_title(before) != title) {
            const std::string current = json_text(entry, "Title");
            out.push_back(
                {ChangeField::title, "Title",
                 replaced_text(trim(current), plain_title(before), plain_title(current) == plain_title(before)), title,
                 title});
        }
    }
    return out;
}

Json learn_unknown_fields(const Json& entry, const OpportunityNow& now) {
    Json out = entry;
    // The tests run in this order because operator[] throws on a value that is neither object nor
    // null, and would insert the key into an object that lacks it.
    if (!out.is_object() || !out.contains(WATCH_KEY) || !out[std::string(WATCH_KEY)].is_object()) return out;
    Json& record = out[std::string(WATCH_KEY)];
    const auto learn = [&](const char* key, const std::string& value) {
        // Text already in the record is kept, even when it is empty or differs from the reply.
        // Overwriting it would hide a change the user has not yet decided on.
        if (!value.empty() && !(record.contains(key) && record[key].is_string())) record[key] = value;
    };
    learn("status", now.status);
    learn("close_date", now.close_date);
    learn("award_ceiling", now.award_ceiling);
    learn("title", now.title);
    return out;
}

void apply_change(Json& entry, const OpportunityChange& change, std::chrono::year_month_day today) {
    if (!entry.is_object()) return;
    const std::string key(WATCH_KEY);
    if (!entry.contains(key) || !entry[key].is_object()) entry[key] = Json::object();
    switch (change.field) {
        case ChangeField::close_date:
            entry["Deadline"] = change.new_value;
            entry[key]["close_date"] = change.new_value;
            break;
        case ChangeField::award_ceiling: {
            // The old ceiling and the Amount test both read the record, so they must come before
            // the record is updated below. From 1200000 to 1500000, an Amount of "$1,200,000"
            // follows the ceiling while "$400,000" stays; tested afterwards, the first would no
            // longer match and would stay too.
            const std::string before = json_text(entry[key], "award_ceiling");
            if (ceiling_sets_amount(entry)) entry["Amount"] = format_money(parse_amount(change.new_value));
            std::string notes = json_text(entry, "Notes");
            const std::string note = "Grants.gov award ceiling " + money_text(before) + " \u2192 " +
                                     money_text(change.new_value) + " (" + us_date(today) + ")";
            // Added after "; " so that earlier notes survive. Nothing here looks for an equal
            // note, so applying the same change twice writes it twice.
            entry["Notes"] = notes.empty() ? note : notes + "; " + note;
            entry[key]["award_ceiling"] = change.new_value;
            break;
        }
        case ChangeField::title:
            entry["Title"] = change.new_value;
            entry[key]["title"] = change.new_value;
            break;
        case ChangeField::status: {
            // The pipeline has no status column: the change is kept in the notes.
            std::string notes = json_text(entry, "Notes");
            // The old status comes from the change as it was listed, not from the record, so an
            // empty one reads "(none)". A typical note is "Grants.gov status Posted → Closed
            // (08/20/2026)".
            const std::string note =
                "Grants.gov status " + change.old_text + " \u2192 " + change.new_text + " (" + us_date(today) + ")";
            entry["Notes"] = notes.empty() ? note : notes + "; " + note;
            entry[key]["status"] = change.new_value;
            break;
        }
    }
}

}  // namespace mireldev

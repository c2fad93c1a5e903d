/*
 * Builds and compares record rows without changing its inputs: the two functions that read the
 * pipeline return only the rows to add. A row is recognised by its label in one field, reduced by
 * record_label_key, so all comparisons must go through that function. Labels already present are
 * gathered in a set, and a failed insert marks a repeat. New rows come from make_record, which
 * settles column order and defaults.
 */
#include "core/records/records.h"

#include "core/util/utf8.h"

#include <set>

namespace mireldev {

namespace {
// Returns a reference to the argument itself when it is an array, so the argument must outlive the
// loop over it.
const Json& as_list(const Json& list) {
    static const Json empty = Json::array();
    return list.is_array() ? list : empty;
}

// Records without a label add "" to the set; that does no harm, because the callers skip empty
// names before looking them up.
std::set<std::string> labels_of(const Json& records, std::string_view field) {
    std::set<std::string> out;
    for (const auto& rec : as_list(records)) out.insert(record_label_key(json_text(rec, field)));
    return out;
}
}  // namespace

std::span<const std::string_view> record_choices(std::string_view key, std::string_view column) {
    for (const auto& choice : RECORD_CHOICES) {
        if (choice.key == key && choice.column == column) return choice.options;
    }
    return {};
}

std::string record_label_key(std::string_view label) { return utf8_lower(trim(label)); }

Json make_record(std::string_view key, std::span<const std::string_view> columns, const Json& defaults) {
    Json rec = Json::object();
    for (const auto column : columns) {
        std::string value = json_text(defaults, column);
        // An empty default counts as none: an empty "Relationship" becomes "Prospect", while
        // free-text "Notes" stays "".
        if (value.empty()) {
            const auto options = record_choices(key, column);
            if (!options.empty()) value = std::string(options.front());
        }
        rec[std::string(column)] = std::move(value);
    }
    return rec;
}

std::string record_cell_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    // With the replace handler, invalid UTF-8 inside a list or object is substituted instead of
    // making dump throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool record_is_blank(const Json& record) {
    if (!record.is_object()) return true;
    for (const auto& [key, value] : record.items()) {
        if (value.is_string() && !trim(value.get_ref<const std::string&>()).empty()) return false;
    }
    return true;
}

bool has_record_labelled(const Json& records, std::string_view field, std::string_view label) {
    const std::string wanted = record_label_key(label);
    if (wanted.empty()) return false;
    for (const auto& rec : as_list(records)) {
        if (record_label_key(json_text(rec, field)) == wanted) return true;
    }
    return false;
}

Json award_obligation(std::string_view title, std::string_view funder, std::string_view deadline) {
    return make_record("obligations", OBLIGATION_COLUMNS,
                       Json{{"Grant", trim(title)},
                            {"Funder", std::string(funder)},
                            {"Type", "Report"},
                            {"Due Date", std::string(deadline)},
                            {"Status", "Not started"}});
}

std::vector<Json> funders_from_pipeline(const Json& funders, const Json& pipeline) {
    std::set<std::string> known = labels_of(funders, "Funder");
    std::vector<Json> added;
    for (const auto& entry : as_list(pipeline)) {
        const std::string name = trim(json_text(entry, "Funder"));
        // The insert both tests and remembers the name, so "Acme" followed by "ACME " adds one
        // row, spelled "Acme". The empty test comes first to keep blank names out.
        if (name.empty() || !known.insert(record_label_key(name)).second) continue;
        added.push_back(make_record("funders", FUNDER_COLUMNS, Json{{"Funder", name}, {"Relationship", "Prospect"}}));
    }
    return added;
}

std::vector<Json> obligations_from_awarded(const Json& obligations, const Json& pipeline) {
    std::set<std::string> known = labels_of(obligations, "Grant");
    std::vector<Json> added;
    for (const auto& entry : as_list(pipeline)) {
        // Case and blanks count here, unlike in the label comparison: "awarded" is passed over.
        if (json_text(entry, "Stage") != "Awarded") continue;
        const std::string title = trim(json_text(entry, "Title"));
        if (title.empty() || !known.insert(record_label_key(title)).second) continue;
        added.push_back(award_obligation(title, json_text(entry, "Funder"), json_text(entry, "Deadline")));
    }
    return added;
}

}  // namespace mireldev

#pragma once
// Funder and obligation records: the rows of the Funders and Awards &
// Reporting tables, stored as lists under the document keys `funders` and
// `obligations`. A record maps every column title of its table to text and
// carries no identifier; a list's order is its table's row order. The
// functions here are pure and throw on no content: a list that is not an
// array reads as empty, a record that is not an object as all-empty.
#include "core/util/json.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Columns of the Funders table, in order; each is also the record's key.
inline constexpr std::array<std::string_view, 8> FUNDER_COLUMNS{
    "Funder",  "Type",         "Priorities / Focus",    "Typical Grant",
    "Contact", "Relationship", "Next Cycle / Deadline", "Notes"};

// Columns of the Awards & Reporting table, in order.
inline constexpr std::array<std::string_view, 6> OBLIGATION_COLUMNS{"Grant",    "Funder", "Type",
                                                                    "Due Date", "Status", "Notes"};

inline constexpr std::array<std::string_view, 6> RELATIONSHIP_CHOICES{"Prospect",       "Cultivating", "Applied",
                                                                      "Current funder", "Lapsed",      "Declined"};
inline constexpr std::array<std::string_view, 3> OBLIGATION_TYPE_CHOICES{"Report", "Renewal", "Deliverable"};
inline constexpr std::array<std::string_view, 4> OBLIGATION_STATUS_CHOICES{"Not started", "In progress", "Submitted",
                                                                           "Complete"};

// One drop-down column of a record list: its options, the first being the
// default.
struct RecordChoice {
    std::string_view key;
    std::string_view column;
    std::span<const std::string_view> options;
};

// Every drop-down column of every record list.
inline constexpr std::array<RecordChoice, 3> RECORD_CHOICES{{
    {"funders", "Relationship", RELATIONSHIP_CHOICES},
    {"obligations", "Type", OBLIGATION_TYPE_CHOICES},
    {"obligations", "Status", OBLIGATION_STATUS_CHOICES},
}};

// The options of `column` in the list `key`; empty for a free-text column.
std::span<const std::string_view> record_choices(std::string_view key, std::string_view column);

// A record's label as compared for de-duplication: trimmed, letter case
// ignored.
std::string record_label_key(std::string_view label);

// A full record of the list `key`: every column in order, holding the text
// under that column in `defaults` when there is one, else a drop-down
// column's first option, else "".
Json make_record(std::string_view key, std::span<const std::string_view> columns, const Json& defaults);

// How a stored value reads in its table cell: text as it is, a number as
// written, true/false, null as "", a list or object as compact JSON. The
// document should only hold text, but a hand-edited or older file may not,
// and a value must never read as empty just because of its type.
std::string record_cell_text(const Json& value);

// True when every value of the record is missing, not text, or blank.
bool record_is_blank(const Json& record);

// True when a record of `records` holds under `field` the same label as
// `label` (see record_label_key). An empty label matches nothing.
bool has_record_labelled(const Json& records, std::string_view field, std::string_view label);

// The obligation owed for an awarded grant: "Grant" = the title trimmed,
// "Funder", "Type" "Report", "Due Date" = the deadline, "Status"
// "Not started", "Notes" "".
Json award_obligation(std::string_view title, std::string_view funder, std::string_view deadline);

// A funder record (Relationship "Prospect") for every pipeline funder whose
// name, trimmed, is not empty and not yet among `funders` or met earlier in
// the pipeline, in pipeline order, named as first met.
std::vector<Json> funders_from_pipeline(const Json& funders, const Json& pipeline);

// An award obligation for every pipeline entry whose "Stage" is exactly
// "Awarded" and whose title, trimmed, is not empty and not yet among
// `obligations` or met earlier, in pipeline order.
std::vector<Json> obligations_from_awarded(const Json& obligations, const Json& pipeline);

}  // namespace mireldev

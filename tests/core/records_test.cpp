/*
 * Checks the funder and obligation lists kept beside the pipeline: how labels are compared, how
 * stored values read as text, how records are made, and how new ones are derived from pipeline
 * entries. Both derivations take the stored list and the pipeline and return just the records to
 * add, leaving the caller to append them. Label comparison ties the parts together, since it
 * decides what already exists, both in the stored list and among the records being added.
 */
#include "core/records/records.h"

#include "core/util/utf8.h"

#include <gtest/gtest.h>

using namespace mireldev;

namespace {

// Holds only the pipeline fields that the derivations are tested with; the deadline matters for
// obligations.
Json entry(const std::string& title, const std::string& funder, const std::string& stage,
           const std::string& deadline = "") {
    return Json{{"Title", title}, {"Funder", funder}, {"Stage", stage}, {"Deadline", deadline}};
}

// Pulls one column out of the results, so a single comparison covers their number, order and
// values.
std::vector<std::string> field_of(const std::vector<Json>& records, const std::string& field) {
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(json_text(r, field));
    return out;
}

}  // namespace

TEST(Records, LabelsCompareTrimmedWithoutLetterCase) {
    // The accented, Cyrillic and Greek rows would fail with an ASCII-only lower case. Outer
    // blanks, tabs and line breaks are ignored, but a doubled blank inside a name makes a
    // different label.
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"  Kellogg Foundation ", "kellogg foundation", true},
        {"\tUSDA\n", "usda", true},
        {"FUNDACI\xC3\x93N SOL", "fundaci\xC3\xB3n sol", true},  // Ó / ó
        {"\xC5\x81\xC3\x93"
         "D\xC5\xB9",
         "\xC5\x82\xC3\xB3"
         "d\xC5\xBA",
         true},                                                          // ŁÓDŹ / łódź
        {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80", true},  // МИР / мир
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", true},  // ΣΟΦΙΑ
        {"Kellogg  Foundation", "Kellogg Foundation", false},  // inner blanks count
        {"Gates", "Gates Foundation", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_label_key(c.a) == record_label_key(c.b), c.same) << c.a << " | " << c.b;
    }
    // Invalid bytes survive as they are.
    EXPECT_EQ(utf8_lower("A\xFF"
                         "B"),
              "a\xFF"
              "b");
}

TEST(Records, StoredValuesReadAsTheirText) {
    // Text comes back without quotes and null as an empty string, while arrays and objects give
    // their compact JSON.
    const std::pair<Json, std::string> cases[] = {
        {"text", "text"},
        {50000, "50000"},
        {-3, "-3"},
        {2.5, "2.5"},
        {true, "true"},
        {false, "false"},
        {nullptr, ""},
        {Json::array({1, "a"}), R"([1,"a"])"},
        {Json{{"k", "v"}}, R"({"k":"v"})"},
        {"", ""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(record_cell_text(value), text) << value.dump();
}

TEST(Records, MadeRecordsHoldEveryColumnInOrder) {
    // An empty source still yields every column, and Relationship starts as "Prospect" instead of
    // empty.
    EXPECT_EQ(
        make_record("funders", FUNDER_COLUMNS, Json::object()).dump(),
        R"({"Funder":"","Type":"","Priorities / Focus":"","Typical Grant":"","Contact":"","Relationship":"Prospect","Next Cycle / Deadline":"","Notes":""})");
    // A value outside the vocabulary is kept; keys that are not columns are not.
    EXPECT_EQ(make_record("funders", FUNDER_COLUMNS, Json{{"Relationship", "Major donor"}, {"x", "y"}})["Relationship"],
              "Major donor");
    EXPECT_FALSE(make_record("funders", FUNDER_COLUMNS, Json{{"x", "y"}}).contains("x"));
    // A list without drop-downs gives an all-empty record.
    const std::array<std::string_view, 2> cols{"A", "B"};
    // An unknown list name has no default values, so nothing fills the columns. Values of blanks
    // or tabs count as blank, and so does a null record.
    EXPECT_TRUE(record_is_blank(make_record("other", cols, Json::object())));
    EXPECT_TRUE(record_is_blank(Json{{"A", "  "}, {"B", "\t"}}));
    EXPECT_TRUE(record_is_blank(nullptr));
    EXPECT_FALSE(record_is_blank(Json{{"A", ""}, {"B", "x"}}));
    EXPECT_EQ(record_choices("obligations", "Status").front(), "Not started");
    // Choices belong to a list and column together: Type has none among funders, and Relationship
    // has none outside them.
    EXPECT_TRUE(record_choices("funders", "Type").empty());
    EXPECT_TRUE(record_choices("other", "Relationship").empty());
}

TEST(Records, AwardObligationIsTheSameRecordWhicheverWayItIsMade) {
    const Json made = award_obligation("  Food Hub  ", "USDA", "06/30/2030");
    EXPECT_EQ(
        made.dump(),
        R"({"Grant":"Food Hub","Funder":"USDA","Type":"Report","Due Date":"06/30/2030","Status":"Not started","Notes":""})");
    // The same award goes in through the pipeline, with the same outer blanks in its title. Both
    // ways must trim it alike, or the comparison of whole records fails.
    const auto derived =
        obligations_from_awarded(Json::array(), Json::array({entry("  Food Hub  ", "USDA", "Awarded", "06/30/2030")}));
    ASSERT_EQ(derived.size(), 1u);
    EXPECT_EQ(derived[0], made);
    EXPECT_TRUE(has_record_labelled(Json::array({made}), "Grant", " FOOD HUB"));
    EXPECT_FALSE(has_record_labelled(Json::array({made}), "Grant", "Food"));
    // A blank label matches nothing, not even a stored record whose label is blank too. Otherwise
    // one unnamed record would pass for any unnamed grant.
    EXPECT_FALSE(has_record_labelled(Json::array({Json{{"Grant", ""}}}), "Grant", "  "));
    EXPECT_FALSE(has_record_labelled(Json::object(), "Grant", "Food Hub"));
}

TEST(Records, FundersFromPipeline) {
    // Of seven elements two give a funder. The second Kellogg repeats the first apart from case
    // and blanks, two have no name, USDA is already stored as " usda", and the last is no object.
    const Json pipeline =
        Json::array({entry("A", "  Kellogg Foundation ", "Interested"), entry("B", "kellogg foundation", "Applying"),
                     entry("C", "", "Applying"), entry("D", "   ", "Applying"), entry("E", "USDA", "Submitted"),
                     entry("F", "Walton Family Fdn", "Awarded"), Json("not a record")});
    const Json stored = Json::array({Json{{"Funder", " usda"}, {"Relationship", "Applied"}}});
    const auto added = funders_from_pipeline(stored, pipeline);
    EXPECT_EQ(field_of(added, "Funder"), (std::vector<std::string>{"Kellogg Foundation", "Walton Family Fdn"}));
    // Only the trimmed name is taken over from the pipeline. The other columns get their defaults,
    // even when the entry is already at Applying.
    EXPECT_EQ(added[0], make_record("funders", FUNDER_COLUMNS, Json{{"Funder", "Kellogg Foundation"}}));

    // Idempotent: once added, a second pass finds nothing.
    Json after = stored;
    for (const auto& r : added) after.push_back(r);
    EXPECT_TRUE(funders_from_pipeline(after, pipeline).empty());
    // A pipeline that is not a list gives no records and no error.
    EXPECT_TRUE(funders_from_pipeline(after, Json("no list")).empty());
}

TEST(Records, ObligationsFromAwardedTakeOnlyExactlyAwarded) {
    // Lower-case "awarded" does not count, since the stage is compared exactly although titles are
    // not. The untitled entry is skipped, " food hub " repeats the first title, and "Known" is
    // already stored as " KNOWN ".
    const Json pipeline =
        Json::array({entry("Food Hub", "USDA", "Awarded", "06/30/2030"), entry("Shelter Beds", "HUD", "awarded"),
                     entry("", "X", "Awarded"), entry(" food hub ", "USDA", "Awarded"), entry("Known", "Y", "Awarded"),
                     entry("Youth Music", "Arts Council", "Awarded", "TBD")});
    const Json stored = Json::array({Json{{"Grant", " KNOWN "}}});
    const auto added = obligations_from_awarded(stored, pipeline);
    EXPECT_EQ(field_of(added, "Grant"), (std::vector<std::string>{"Food Hub", "Youth Music"}));
    // The deadline is copied as text, so "TBD" survives although it is no date.
    EXPECT_EQ(field_of(added, "Due Date"), (std::vector<std::string>{"06/30/2030", "TBD"}));
    EXPECT_EQ(field_of(added, "Funder"), (std::vector<std::string>{"USDA", "Arts Council"}));
}

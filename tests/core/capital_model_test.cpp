// The capital plan's numbers, to the cent, and the workbook import over real
// .xlsx files: one written by LibreOffice (tests/fixtures), others written
// here with libxlsxwriter (shared strings, inline strings, cached formulas).
#include "core/capital/capital_model.h"

#include "core/documents/xlsx_reader.h"
#include "temp_home.h"
#include "test_files.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

using namespace mireldev;
using namespace mireldev::capital;
namespace fs = std::filesystem;

namespace {

// Tolerance of half a cent for EXPECT_NEAR: it absorbs binary rounding in the compounding but not
// an error of a whole cent.
constexpr double CENT = 0.005;

// Changes nothing but the scenario name, so differences from the default projection come from the
// multiplier alone. The name is not checked here, which lets a test pass an unknown one.
CapitalAssumptions with_scenario(std::string_view scenario) {
    CapitalAssumptions a = default_assumptions();
    a.scenario = std::string(scenario);
    return a;
}

// One entry for each form the amount can take: dollar sign with commas, a k suffix, an M suffix,
// and none at all. The four amounts add up to 1,370,000; entry E has a stage the tests expect
// under its own name and no amount.
Json five_entry_pipeline() {
    return Json::array({
        {{"Title", "A"}, {"Stage", "Awarded"}, {"Amount", "$50,000"}},
        {{"Title", "B"}, {"Stage", "Submitted"}, {"Amount", "100k"}},
        {{"Title", "C"}, {"Stage", "Interested"}, {"Amount", "1.2M"}},
        {{"Title", "D"}, {"Stage", "Declined"}, {"Amount", "$20,000"}},
        {{"Title", "E"}, {"Stage", "on hold"}},
    });
}

// Only joins the path and does not check that the file exists; the import failure test relies on
// that to name a missing workbook.
fs::path fixture(std::string_view name) { return fs::path(MIRELDEV_TEST_DATA_DIR) / name; }

}  // namespace

// Each engine compounds its own yearly rate on the base: Engine 1 grows by 15%, so 2,500,000
// becomes 2,875,000, then 3,306,250, then 3,802,187.5. The others grow by 10%, 8% and 5%. The
// cumulative total adds years 1 to 3 and leaves out the base year: 7,711,000 + 8,505,430 +
// 9,394,066.9 = 25,610,496.9.
TEST(CapitalModel, DefaultsBaseScenarioProjectionToTheCent) {
    const RevenueProjection p = revenue_model(default_assumptions());
    ASSERT_EQ(p.rows.size(), 4u);
    const double expected[4][4] = {{2'500'000, 2'875'000, 3'306'250, 3'802'187.5},
                                   {1'500'000, 1'650'000, 1'815'000, 1'996'500},
                                   {1'200'000, 1'296'000, 1'399'680, 1'511'654.4},
                                   {1'800'000, 1'890'000, 1'984'500, 2'083'725}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.rows[i].key, ENGINES[i].key);
        EXPECT_EQ(p.rows[i].label, ENGINES[i].label);
        EXPECT_NEAR(p.rows[i].base, expected[i][0], CENT);
        EXPECT_NEAR(p.rows[i].y1, expected[i][1], CENT);
        EXPECT_NEAR(p.rows[i].y2, expected[i][2], CENT);
        EXPECT_NEAR(p.rows[i].y3, expected[i][3], CENT);
    }
    // Printed with halves to even, Engine 1's year 3 sits just below the half.
    EXPECT_LT(p.rows[0].y3, 3'802'187.5);
    EXPECT_NEAR(p.totals.base, 7'000'000, CENT);
    EXPECT_NEAR(p.totals.y1, 7'711'000, CENT);
    EXPECT_NEAR(p.totals.y2, 8'505'430, CENT);
    EXPECT_NEAR(p.totals.y3, 9'394'066.9, CENT);
    EXPECT_NEAR(p.totals.cumulative, 25'610'496.9, CENT);
    EXPECT_EQ(p.multiplier, 1.0);

    const CapitalDashboard d = dashboard(default_assumptions());
    EXPECT_EQ(d.scenario, "Base");
    // Growth compares year 3 with the base year: 9,394,066.9 / 7,000,000 - 1 is about 0.342.
    EXPECT_NEAR(d.growth_vs_base_y3, 0.342, 0.0005);
    // Shares are taken from year 1, not from the base year: 2,875,000 / 7,711,000 is 0.373,
    // whereas the base figures would give 0.357.
    EXPECT_NEAR(d.shares[0], 0.373, 0.0005);
    EXPECT_NEAR(d.shares[1], 0.214, 0.0005);
    EXPECT_NEAR(d.shares[2], 0.168, 0.0005);
    EXPECT_NEAR(d.shares[3], 0.245, 0.0005);
    // 83% of the year-1 total: 7,711,000 x 0.83 = 6,400,130.
    EXPECT_NEAR(d.funds_to_programs_y1, 6'400'130, CENT);
    EXPECT_NEAR(d.recurring_y1, 1'058'304, CENT);
    EXPECT_NEAR(d.sustainer_base_y3, 3'790.06, 0.005);
    EXPECT_EQ(d.cost_to_raise, 0.17);
}

// The multiplier is applied to the growth rates before compounding, so the base year is 7,000,000
// in each scenario. Conservative halves 15%, 10%, 8% and 5%, which adds 187,500 + 75,000 + 48,000
// + 45,000 = 355,500 in year 1 and gives 7,355,500.
TEST(CapitalModel, ScenariosScaleTheGrowthNotTheAmounts) {
    struct Case {
        const char* scenario;
        double multiplier, y1, y3, cumulative;
    };
    for (const Case& c : {Case{"Conservative", 0.5, 7'355'500, 8'130'419.6, 23'217'777.1},
                          Case{"Base", 1.0, 7'711'000, 9'394'066.9, 25'610'496.9},
                          Case{"Stretch", 1.5, 8'066'500, 10'799'024.5, 28'186'242.0}}) {
        SCOPED_TRACE(c.scenario);
        const RevenueProjection p = revenue_model(with_scenario(c.scenario));
        EXPECT_EQ(p.multiplier, c.multiplier);
        EXPECT_NEAR(p.totals.base, 7'000'000, CENT);
        EXPECT_NEAR(p.totals.y1, c.y1, CENT);
        // The expected figures carry one decimal, so the tolerance is wider than CENT.
        EXPECT_NEAR(p.totals.y3, c.y3, 0.05);
        EXPECT_NEAR(p.totals.cumulative, c.cumulative, 0.05);
    }
}

// An unknown name is neither rejected nor replaced: the multiplier falls back to 1.0, while the
// dashboard still shows the name as stored.
TEST(CapitalModel, AnUnknownScenarioGrowsAtBaseAndKeepsItsName) {
    const CapitalAssumptions a = with_scenario("Moonshot");
    EXPECT_EQ(scenario_multiplier(a), 1.0);
    EXPECT_NEAR(revenue_model(a).totals.y1, 7'711'000, CENT);
    EXPECT_EQ(dashboard(a).scenario, "Moonshot");
}

// Year 1 starts from 12,000 new donors at 183 each, which is 2,196,000; 24% of that is second
// gifts, and 8% of the donors become sustainers. New donors grow by 15% a year. The sustainer base
// keeps 71% of the previous year and adds the new ones: 3,445 x 0.71 + 1,104 = 3,549.95. The run
// rate is 307.2 for each sustainer in the base.
TEST(CapitalModel, DefaultDonorFunnel) {
    const auto f = donor_funnel(default_assumptions());
    EXPECT_NEAR(f[0].new_donors, 12'000, CENT);
    EXPECT_NEAR(f[0].one_time_rev, 2'196'000, CENT);
    EXPECT_NEAR(f[0].second_gift_rev, 527'040, CENT);
    EXPECT_NEAR(f[0].new_sustainers, 960, CENT);
    EXPECT_NEAR(f[0].sustainer_base, 3'445, CENT);
    EXPECT_NEAR(f[0].recurring_run_rate, 1'058'304, CENT);
    // The sum of one-time, second-gift and recurring revenue: 2,196,000 + 527,040 + 1,058,304. It
    // is separate from the 2,875,000 the projection gives Engine 1 for year 1, which grows from
    // the base lever instead.
    EXPECT_NEAR(f[0].engine1_total, 3'781'344, CENT);
    EXPECT_NEAR(f[1].new_donors, 13'800, CENT);
    EXPECT_NEAR(f[1].new_sustainers, 1'104, CENT);
    EXPECT_NEAR(f[1].sustainer_base, 3'549.95, CENT);
    EXPECT_NEAR(f[1].recurring_run_rate, 1'090'544.64, CENT);
    EXPECT_NEAR(f[2].new_donors, 15'870, CENT);
    EXPECT_NEAR(f[2].new_sustainers, 1'269.6, CENT);
    EXPECT_NEAR(f[2].sustainer_base, 3'790.0645, 0.0001);
    EXPECT_NEAR(f[2].recurring_run_rate, 1'164'307.8144, CENT);
}

// Unlike the report's _m, this parser accepts a dollar sign, commas and a closing k or M in either
// case, even after a blank. What is left must be one finite number: a range such as "$5,000 -
// $10,000", "1km", "nan" and "inf" all give 0 rather than a partial reading.
TEST(CapitalModel, MoneyParsing) {
    struct Case {
        Json in;
        double out;
    };
    for (const Case& c :
         {Case{"$1,200,000", 1'200'000}, Case{"1.2M", 1'200'000}, Case{"75k", 75'000}, Case{" 75 K ", 75'000},
          Case{"$5,000 - $10,000", 0}, Case{"TBD", 0}, Case{"", 0}, Case{nullptr, 0}, Case{2500.5, 2500.5},
          Case{"-3.5e3", -3500}, Case{"+40", 40}, Case{"1km", 0}, Case{"nan", 0}, Case{"inf", 0}, Case{"$", 0}}) {
        SCOPED_TRACE(c.in.dump());
        EXPECT_DOUBLE_EQ(_money(c.in), c.out);
    }
}

TEST(CapitalModel, FiveEntryPipelineGap) {
    const Engine3Gap g = engine3_gap(default_assumptions(), five_entry_pipeline());
    EXPECT_NEAR(g.target, 1'200'000, CENT);
    EXPECT_NEAR(g.weighted, 150'000, CENT);
    EXPECT_NEAR(g.awarded, 50'000, CENT);
    EXPECT_NEAR(g.gap, 1'050'000, CENT);
    EXPECT_NEAR(g.avg_grant, 342'500, CENT);
    ASSERT_TRUE(g.awards_needed);
    EXPECT_NEAR(*g.awards_needed, 3.0657, 0.0001);
    EXPECT_FALSE(g.on_track);
    // Stops here if an entry is missing, as the lines below index the breakdown by position. An
    // entry without an amount still has its own stage with a count of 1.
    ASSERT_EQ(g.breakdown.size(), 5u);
    const char* stages[] = {"Awarded", "Submitted", "Interested", "Declined", "On Hold"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(g.breakdown[i].first, stages[i]);
    EXPECT_EQ(g.breakdown[4].second.count, 1);
    EXPECT_EQ(g.breakdown[4].second.amount, 0.0);
    EXPECT_EQ(g.breakdown[4].second.weighted, 0.0);
    EXPECT_NEAR(g.breakdown[2].second.weighted, 60'000, CENT);

    // In JSON the ordered breakdown becomes an object keyed by stage name, so callers look stages
    // up by their title-case form.
    const Json j = g;
    EXPECT_EQ(j["breakdown"]["On Hold"]["count"], 1);
    EXPECT_NEAR(j["awards_needed"].get<double>(), 3.0657, 0.0001);
}

// Stage text is trimmed and compared without regard to case, and an empty "stage" gives way to
// "Stage". The two awarded entries give 1,000 + 2,000 in full, and the one without a stage adds 5%
// of 400, which makes 3,020. The bare string in the array is skipped without an error.
TEST(CapitalModel, StagesAreNormalisedAndEitherKeyFormIsRead) {
    const Json pipeline = Json::array({
        {{"stage", "  AWARDED "}, {"amount", 1000}},
        {{"stage", ""}, {"Stage", "awarded"}, {"Amount", "$2,000"}},
        {{"Amount", "$400"}},  // no stage: Interested
        "not an entry",
    });
    const PipelineValue v = engine3_from_pipeline(pipeline);
    EXPECT_NEAR(v.awarded, 3000, CENT);
    EXPECT_NEAR(v.weighted, 3020, CENT);
    ASSERT_EQ(v.breakdown.size(), 2u);
    EXPECT_EQ(v.breakdown[0].first, "Awarded");
    EXPECT_EQ(v.breakdown[0].second.count, 2);
    EXPECT_EQ(v.breakdown[1].first, "Interested");
}

// A null pipeline behaves like an empty one. With no amounts the average grant is 0, so there is
// nothing to divide the gap by: awards_needed stays without a value and is stored as null, which a
// reader must tell apart from 0.
TEST(CapitalModel, EmptyOrNullPipelineAndThePipelineSource) {
    for (const Json& pipeline : {Json::array(), Json()}) {
        SCOPED_TRACE(pipeline.dump());
        const Engine3Gap g = engine3_gap(default_assumptions(), pipeline);
        EXPECT_EQ(g.weighted, 0.0);
        EXPECT_EQ(g.awarded, 0.0);
        EXPECT_EQ(g.gap, 1'200'000.0);
        EXPECT_EQ(g.avg_grant, 0.0);
        EXPECT_FALSE(g.awards_needed);
        EXPECT_TRUE(Json(g)["awards_needed"].is_null());
        EXPECT_FALSE(g.on_track);
    }
    CapitalAssumptions a = default_assumptions();
    a.engine3_source = "pipeline";
    // An empty pipeline that is passed in counts as a real source with nothing in it, so Engine 3
    // is 0 in each year checked. Leaving the argument out is a different case, tested below.
    const RevenueProjection p = revenue_model(a, Json::array());
    EXPECT_EQ(p.rows[2].base, 0.0);
    EXPECT_EQ(p.rows[2].y1, 0.0);
    EXPECT_EQ(p.rows[2].y3, 0.0);
    // Left out, the pipeline cannot drive Engine 3: the manual figure stands.
    EXPECT_EQ(_engine3_base(a), 1'200'000.0);
    // Driven by the pipeline, Engine 3 grows like the others.
    EXPECT_NEAR(revenue_model(a, five_entry_pipeline()).rows[2].y1, 150'000 * 1.08, CENT);
}

// The weighted pipeline of 150,000 exceeds the target, and the gap stops at 0 instead of going
// negative. The average grant is still 342,500, so awards_needed holds 0.0 here, unlike the empty
// pipeline, where it has no value.
TEST(CapitalModel, ATargetOfZeroIsOnTrack) {
    CapitalAssumptions a = default_assumptions();
    a.engine3_base = 0.0;
    const Engine3Gap g = engine3_gap(a, five_entry_pipeline());
    EXPECT_EQ(g.gap, 0.0);
    EXPECT_TRUE(g.on_track);
    ASSERT_TRUE(g.awards_needed);
    EXPECT_EQ(*g.awards_needed, 0.0);
}

// A null lever counts as 0: had Engine 1 kept its default, it would hold the whole share instead
// of 0. With a total of 0, both growth and shares are defined as 0, so the dashboard carries no
// NaN or infinity.
TEST(CapitalModel, ZeroLeversNeverDivideByZero) {
    const CapitalAssumptions zero = assumptions_over(
        default_assumptions(),
        Json{{"engine1_base", nullptr}, {"engine2_base", 0.0}, {"engine3_base", 0.0}, {"engine4_base", 0.0}});
    const CapitalDashboard d = dashboard(zero);
    EXPECT_EQ(d.growth_vs_base_y3, 0.0);
    for (double s : d.shares) EXPECT_EQ(s, 0.0);
}

// The first and last key are checked because the record keeps its insertion order; sorted keys
// would not begin with "scenario". Numeric levers must be stored as floating point, so 12000 is
// written as 12000.0. On reading, keys that are missing take the default and an unknown key such
// as "extra" is ignored.
TEST(CapitalModel, StoredRecordRoundTripsWithAll21KeysAsFloatingPoint) {
    const Json stored = default_assumptions();
    ASSERT_EQ(stored.size(), 21u);
    EXPECT_EQ(stored.begin().key(), "scenario");
    EXPECT_EQ(std::prev(stored.end()).key(), "engine3_source");
    for (const auto key : NUMERIC_LEVERS) EXPECT_TRUE(stored[std::string(key)].is_number_float()) << key;
    EXPECT_EQ(stored["new_donors"].dump(), "12000.0");

    // Stored values win; a number stored as a whole number is read; text in a
    // numeric lever (a hand edit) keeps the default.
    const Json partial{{"scenario", "Stretch"}, {"new_donors", 500}, {"avg_monthly_gift", "lots"}, {"extra", 1}};
    const CapitalAssumptions a = partial.get<CapitalAssumptions>();
    EXPECT_EQ(a.scenario, "Stretch");
    EXPECT_EQ(a.new_donors, 500.0);
    EXPECT_EQ(a.avg_monthly_gift, 25.0);
    EXPECT_EQ(a.engine3_source, "manual");
    EXPECT_EQ(Json(a)["new_donors"].dump(), "500.0");
}

// A letter after a blank or a bracket is raised and the rest are lowered, so "(ENGINE" becomes
// "(Engine"; digits pass through unchanged.
TEST(CapitalModel, TitleCaseWords) {
    EXPECT_EQ(title_case_words("on hold"), "On Hold");
    EXPECT_EQ(title_case_words("GRANTS (ENGINE 3) GAP"), "Grants (Engine 3) Gap");
    EXPECT_EQ(title_case_words("2026 PLAN"), "2026 Plan");
}

// --- Workbook import --------------------------------------------------------

TEST(CapitalImport, ReadsTheLibreOfficeWorkbook) {
    // The result holds only the levers that could be read. Cells with text, an error or nothing
    // are left out rather than set to 0, and engine3_source is not imported, so 17 of the 21 keys
    // remain.
    const Json levers = import_from_xlsx(fixture("capital_assumptions.xlsx"));
    // Its "Assumptions" sheet is the second one; the first holds decoys.
    EXPECT_EQ(levers.value("scenario", ""), "Stretch");  // a formula's cached " stretch "
    EXPECT_EQ(levers["engine1_base"], 2'000'000.0);
    EXPECT_EQ(levers["engine2_base"], 1'500'000.0);  // cached formula result
    EXPECT_EQ(levers["engine4_base"], 2'200'000.0);
    EXPECT_EQ(levers["engine3_growth"], 0.0712);  // percent-formatted, stored as a fraction
    EXPECT_EQ(levers["engine4_growth"], 0.03);
    EXPECT_EQ(levers["avg_one_time_gift"], 183.45);
    EXPECT_FALSE(levers.contains("new_donors"));               // text
    EXPECT_FALSE(levers.contains("monthly_conversion_rate"));  // #DIV/0!
    EXPECT_FALSE(levers.contains("sustainer_upgrade_rate"));   // empty
    EXPECT_FALSE(levers.contains("engine3_source"));
    EXPECT_EQ(levers.size(), 17u);

    // Laying the import over the defaults fills the gaps: the skipped new_donors and
    // sustainer_upgrade_rate come out with their default values.
    const CapitalAssumptions a = assumptions_over(default_assumptions(), levers);
    EXPECT_EQ(a.new_donors, 12'000.0);
    EXPECT_EQ(a.sustainer_upgrade_rate, 0.10);
}

namespace {

// A workbook written by libxlsxwriter; `inline_strings` uses its
// constant-memory mode, which writes inline strings instead of shared ones.
struct BookSpec {
    // Tests fill this struct by position, so the order of the fields matters.
    std::vector<std::string> sheets{"Sheet1"};
    bool inline_strings = false;
    // Called once, after all sheets have been added, with the sheets in the order of their names.
    // In constant-memory mode libxlsxwriter needs cells written row by row, so a fill used with
    // inline_strings must go from top to bottom.
    std::function<void(lxw_workbook*, std::vector<lxw_worksheet*>&)> fill;
};

// Builds the workbook on disk, returns its bytes and removes the file, so callers work on memory
// only.
std::string write_book(const BookSpec& spec) {
    static int counter = 0;
    // In this process's own temporary home: test processes run side by side.
    const fs::path path = testsupport::temp_home() / ("capital_book_" + std::to_string(++counter) + ".xlsx");
    lxw_workbook_options options{};
    options.constant_memory = spec.inline_strings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    std::vector<lxw_worksheet*> sheets;
    for (const auto& name : spec.sheets) sheets.push_back(workbook_add_worksheet(wb, name.c_str()));
    spec.fill(wb, sheets);
    // Closing writes the file and frees the workbook with its sheets, so it must come before the
    // read, and the pointers are dead afterwards. EXPECT is used because ASSERT macros cannot
    // return from a function that has a result.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    std::string bytes = testsupport::slurp(path);
    fs::remove(path);
    return bytes;
}

}  // namespace

// An unknown scenario word is dropped without an error as long as some other lever is found. Alone
// it leaves nothing to import, and that is an error with the fixed text XLSX_NOTHING_FOUND. The
// two string modes check that shared and inline text are read alike.
TEST(CapitalImport, ScenarioCellCases) {
    struct Case {
        const char* name;
        bool inline_strings;
        const char* c6;
        bool number_too;
        std::string scenario;  // "" when none is imported
        bool fails;
    };
    for (const Case& c : {
             Case{"shared string with blanks", false, "  stretch  ", false, "Stretch", false},
             Case{"inline string", true, "conservative", false, "Conservative", false},
             Case{"other word, with a number", false, "Optimistic", true, "", false},
             Case{"other word, nothing else", false, "Optimistic", false, "", true},
         }) {
        SCOPED_TRACE(c.name);
        const std::string bytes = write_book({{"Sheet1"}, c.inline_strings, [&](auto*, auto& ws) {
                                                  // Rows and columns are zero-based: C6 is (5, 2).
                                                  worksheet_write_string(ws[0], 5, 2, c.c6, nullptr);
                                                  // Row 16, column 2 is C17, the cell of engine1_base,
                                                  // so the import has one usable lever.
                                                  if (c.number_too) worksheet_write_number(ws[0], 16, 2, 42.0, nullptr);
                                              }});
        if (c.fails) {
            try {
                import_from_xlsx_bytes(bytes);
                ADD_FAILURE() << "no error";
            } catch (const DocumentReadError& e) {
                EXPECT_EQ(std::string(e.what()), XLSX_NOTHING_FOUND);
            }
            continue;
        }
        const Json levers = import_from_xlsx_bytes(bytes);
        EXPECT_EQ(levers.value("scenario", ""), c.scenario);
    }
}

// The cached 2,750,000 differs on purpose from what =1+1 yields, which shows that the stored
// result is used and nothing is computed. The text "1,500,000" in C18 is not turned into a number,
// and the 1.0 on the second sheet must not appear.
TEST(CapitalImport, FirstSheetWhenNoAssumptionsSheetAndCachedFormulaValues) {
    const std::string bytes = write_book({{"Plan", "Other"}, false, [](auto*, auto& ws) {
                                              worksheet_write_formula_num(ws[0], 16, 2, "=1+1", nullptr, 2'750'000);
                                              worksheet_write_string(ws[0], 17, 2, "1,500,000", nullptr);
                                              worksheet_write_number(ws[1], 16, 2, 1.0, nullptr);
                                          }});
    const Json levers = import_from_xlsx_bytes(bytes);
    EXPECT_EQ(levers, (Json{{"engine1_base", 2'750'000.0}}));
}

// Each failure has the same exception type, so callers show its text; the cases therefore check a
// fragment of the wording. An empty file and a file that is no zip get different messages.
TEST(CapitalImport, FailuresAreWordedForTheUser) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* fragment;
    };
    const std::string empty_book = write_book({{"Assumptions"}, false, [](auto*, auto&) {}});
    for (const Case& c :
         {Case{"not a zip", "hello", "not an .xlsx file"}, Case{"empty file", "", "not an Excel workbook"},
          Case{"empty workbook", empty_book, "No recognizable assumptions"}}) {
        SCOPED_TRACE(c.name);
        try {
            import_from_xlsx_bytes(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const DocumentReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
    // A path that cannot be opened is reported with the same exception type as damaged content.
    try {
        import_from_xlsx(fixture("no_such_workbook.xlsx"));
        ADD_FAILURE() << "no error";
    } catch (const DocumentReadError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

// Addresses are matched without regard to case, and at() returns a pointer that is null for a cell
// that is not held, hence the checks before it is used. Formula text comes from the cached "ab".
// With a list of wanted addresses the other cells are not kept at all.
TEST(XlsxReader, KeepsOnlyTheAskedCellsAndReadsEveryKind) {
    const std::string bytes = write_book({{"Assumptions"}, false, [](auto*, auto& ws) {
                                              worksheet_write_string(ws[0], 0, 0, "caf\xc3\xa9", nullptr);
                                              worksheet_write_boolean(ws[0], 0, 1, 1, nullptr);
                                              worksheet_write_number(ws[0], 1, 0, -2.5, nullptr);
                                              worksheet_write_formula_str(ws[0], 1, 1, "=\"a\"&\"b\"", nullptr, "ab");
                                          }});
    const XlsxSheet all = read_xlsx_sheet(bytes, "Assumptions");
    EXPECT_EQ(all.name, "Assumptions");
    ASSERT_NE(all.at("a1"), nullptr);
    EXPECT_EQ(all.at("A1")->text, "caf\xc3\xa9");
    EXPECT_EQ(all.at("B1")->kind, XlsxCell::Kind::Boolean);
    EXPECT_EQ(all.at("A2")->number, -2.5);
    EXPECT_EQ(all.at("B2")->text, "ab");
    const XlsxSheet some = read_xlsx_sheet(bytes, "Assumptions", {"A2"});
    EXPECT_EQ(some.cells.size(), 1u);
}

namespace {

// Builds a zip in memory with libzip, so tests can pack parts that a spreadsheet library would
// refuse to write.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    // Takes a second reference: closing the archive gives up its own, and without this one the
    // buffer would be gone before it is read back.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
        // The 0 tells libzip not to free the data. It does not copy it either, so the entries must
        // outlive zip_close, which is when they are read.
        zip_file_add(za, name.c_str(), zip_source_buffer(za, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
    }
    EXPECT_EQ(zip_close(za), 0);
    // The size is known only after the close has written the archive into the buffer, and a source
    // must be opened before it can be read.
    zip_stat_t st;
    zip_source_stat(src, &st);
    zip_source_open(src);
    std::string out(st.size, '\0');
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

const std::string kWorkbook =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
    R"(<sheet name="Assumptions" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// The target is an absolute path with a ".." step in it, so every book built on these
// relationships also needs the reader to normalise part names.
const std::string kWorkbookRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="worksheet" Target="/xl/worksheets/../worksheets/sheet1.xml"/></Relationships>)";

// Inserts the rows as raw XML without checking them, which lets a test write rows and cells with
// odd or absent addresses.
std::string sheet_rows(const std::string& rows) {
    return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           R"(<sheetData>)" +
           rows + "</sheetData></worksheet>";
}

// Puts the cells in row 17, so a cell without an address starts at A17, and C17 is the cell of
// engine1_base.
std::string sheet_xml(const std::string& cells) { return sheet_rows(R"(<row r="17">)" + cells + "</row>"); }

// Packs just the parts named here. The shared strings part is added only when text is given, so
// most books have none.
std::string book_with(const std::string& sheet, const std::string& workbook = kWorkbook,
                      const std::string& shared = {}) {
    std::vector<std::pair<std::string, std::string>> parts{{"xl/workbook.xml", workbook},
                                                           {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                           {"xl/worksheets/sheet1.xml", sheet}};
    if (!shared.empty()) parts.emplace_back("xl/sharedStrings.xml", shared);
    return make_zip(parts);
}

}  // namespace

// Each case must end in a DocumentReadError whose text names the cause. The bounds are tested one
// step past the limit, both as written addresses and as positions counted on from the previous row
// or cell. Numbers too long for an integer must give the same "beyond" message instead of wrapping
// round to a small row.
TEST(XlsxReader, HostileAndDamagedWorkbooksFailWithAReason) {
    struct Case {
        const char* name;
        // A function, not a string, so a book is built only when its case runs; the first one
        // alone expands to 49 MiB of a single digit.
        std::function<std::string()> bytes;
        const char* fragment;
    };
    const std::vector<Case> cases = {
        {"zip bomb in the sheet",
         [] { return book_with(sheet_xml("<c r=\"C17\" t=\"str\"><v>" + std::string(49u << 20, '7') + "</v></c>")); },
         "too large"},
        {"DTD in the workbook", [] { return book_with(sheet_xml(""), "<!DOCTYPE w [<!ENTITY a \"b\">]>" + kWorkbook); },
         "DTD"},
        {"shared string out of range",
         [] {
             // The table holds one string, so index 3 points past its end.
             return book_with(sheet_xml(R"(<c r="C17" t="s"><v>3</v></c>)"), kWorkbook, "<sst><si><t>x</t></si></sst>");
         },
         "missing text"},
        {"number cell holding words", [] { return book_with(sheet_xml(R"(<c r="C17"><v>many</v></c>)")); },
         "not a number"},
        {"no workbook part",
         [] {
             return make_zip({{"readme.txt", "hi"}});
         },
         "not an Excel workbook"},
        // A sheet has 1,048,576 rows and 16,384 columns (A to XFD).
        {"row past the last row", [] { return book_with(sheet_rows(R"(<row r="1048577"><c><v>1</v></c></row>)")); },
         "beyond"},
        {"row number too long for any integer",
         [] { return book_with(sheet_rows(R"(<row r="99999999999999999999999"><c><v>1</v></c></row>)")); }, "beyond"},
        {"row without a number after the last row",
         [] { return book_with(sheet_rows(R"(<row r="1048576"/><row><c><v>2</v></c></row>)")); }, "beyond"},
        {"row without a number after the largest integer",
         [] {
             // The first row already holds the largest 64-bit signed value, so counting on to the
             // next row would overflow.
             return book_with(
                 sheet_rows(R"(<row r="9223372036854775807"><c><v>1</v></c></row><row><c><v>2</v></c></row>)"));
         },
         "beyond"},
        {"cell without an address after the last column",
         [] { return book_with(sheet_rows(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)")); }, "beyond"},
        {"cell address past the last column",
         [] { return book_with(sheet_rows(R"(<row r="1"><c r="ZZZ1"><v>1</v></c></row>)")); }, "beyond"},
        {"cell address past the last row",
         [] { return book_with(sheet_rows(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)")); }, "beyond"},
        {"cell address with a row too long for any integer",
         [] { return book_with(sheet_rows(R"(<row r="1"><c r="A99999999999999999999999"><v>1</v></c></row>)")); },
         "beyond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read_xlsx_sheet(c.bytes(), "Assumptions");
            ADD_FAILURE() << "no error";
        } catch (const DocumentReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

// The runs "Str" and "etch" are joined, while the phonetic text in rPh is left out. Cells without
// an address are counted from the left, and the empty one still takes B17, which puts the third in
// C17. "Nope" names no sheet, so the first one is read.
TEST(XlsxReader, RichSharedStringsAndCellsWithoutAddresses) {
    const std::string shared = "<sst><si><r><t>Str</t></r><r><t>etch</t></r><rPh><t>x</t></rPh></si></sst>";
    const std::string bytes = book_with(sheet_xml(R"(<c><v>1</v></c><c/><c t="s"><v>0</v></c>)"), kWorkbook, shared);
    const XlsxSheet sheet = read_xlsx_sheet(bytes, "Nope");
    ASSERT_NE(sheet.at("A17"), nullptr);
    EXPECT_EQ(sheet.at("A17")->number, 1.0);
    ASSERT_NE(sheet.at("C17"), nullptr);
    EXPECT_EQ(sheet.at("C17")->text, "Stretch");

    // The last cell of a sheet, reached without an address.
    const XlsxSheet corner = read_xlsx_sheet(
        book_with(sheet_rows(R"(<row r="1048575"/><row><c r="XFC1048576"><v>1</v></c><c><v>2</v></c></row>)")), "");
    // The row follows 1048575 and the cell follows XFC, so both counts land exactly on the last
    // valid position, which must still be accepted.
    ASSERT_NE(corner.at("XFD1048576"), nullptr);
    EXPECT_EQ(corner.at("XFD1048576")->number, 2.0);
}

// Script libraries write formulas without computing them: the cached value
// is empty, blank or missing, whatever the cell's type.
TEST(XlsxReader, FormulasWithoutACachedValueAreEmptyCells) {
    // Neither the cell's type nor a blank instead of an empty value may matter: t="e" without a
    // value is an empty cell too, not an error. The D17 added after it shows that reading goes on
    // past the empty cell.
    for (const char* cell : {
             R"(<c r="C17"><f>1-C16</f><v></v></c>)",
             R"(<c r="C17"><f>1-C16</f><v/></c>)",
             R"(<c r="C17"><f>1-C16</f><v> </v></c>)",
             "<c r=\"C17\" t=\"n\"><f>1-C16</f><v>\n  </v></c>",
             R"(<c r="C17"><f>1-C16</f></c>)",
             R"(<c r="C17" t="b"><f>C16&gt;0</f><v></v></c>)",
             R"(<c r="C17" t="e"><f>1/0</f><v></v></c>)",
             R"(<c r="C17" t="str"><f>C16&amp;""</f><v></v></c>)",
             R"(<c r="C17" t="s"><v> </v></c>)",
         }) {
        SCOPED_TRACE(cell);
        // Catching here turns an exception into a failure for this cell only, so the remaining
        // forms are still tried.
        try {
            const XlsxSheet sheet =
                read_xlsx_sheet(book_with(sheet_xml(std::string(cell) + R"(<c r="D17"><v>4</v></c>)")), "");
            EXPECT_EQ(sheet.at("C17"), nullptr);
            ASSERT_NE(sheet.at("D17"), nullptr);
            EXPECT_EQ(sheet.at("D17")->number, 4.0);
        } catch (const DocumentReadError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// C43 is left out of the result; it is neither read as 0 nor worked out as 1 - 0.85. The lever it
// stands for then keeps its default when the import is laid over the assumptions.
TEST(CapitalImport, UncomputedFormulaIsLeftAtItsDefault) {
    const std::string book = book_with(sheet_rows(R"(<row r="17"><c r="C17"><v>2750000</v></c></row>)"
                                                  R"(<row r="42"><c r="C42"><v>0.85</v></c></row>)"
                                                  R"(<row r="43"><c r="C43"><f>1-C42</f><v></v></c></row>)"));
    const fs::path path = testsupport::temp_home() / "assumptions.xlsx";
    std::ofstream(path, std::ios::binary) << book;
    EXPECT_EQ(import_from_xlsx(path), (Json{{"engine1_base", 2'750'000.0}, {"program_share", 0.85}}));
}

// Shared strings are read only for a wanted cell that holds one. A damaged
// part stands in for a huge one: reading it at all would show.
TEST(XlsxReader, SharedStringsAreReadOnlyWhenAWantedCellNeedsThem) {
    // The shared strings break off inside an element, so parsing them must fail. C17 holds a plain
    // number and D17 refers to string 0.
    const std::string bytes =
        book_with(sheet_xml(R"(<c r="C17"><v>5</v></c><c r="D17" t="s"><v>0</v></c>)"), kWorkbook, "<sst><si><t>x");
    const XlsxSheet numbers = read_xlsx_sheet(bytes, "Assumptions", {"C17"});
    ASSERT_NE(numbers.at("C17"), nullptr);
    EXPECT_EQ(numbers.at("C17")->number, 5.0);
    // The counter-check: once D17 is wanted, the damaged part is read and the error appears, so
    // the success above was not due to a tolerant parser.
    EXPECT_THROW(read_xlsx_sheet(bytes, "Assumptions", {"C17", "D17"}), DocumentReadError);
}

// The user's own record beside the win estimates on the real window: the Win
// tooltip in Search, the Dashboard's reliability chart and sentence, and both
// following a stage change made in the Pipeline table.
#include "core/pipeline/calibration.h"
#include "core/util/dates.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/dashboard_charts.h"
#include "ui_test_helpers.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;

namespace {

// Adds nothing to the shared window fixture; the separate name groups these tests. Each one writes
// a document, starts the app on it, then edits stages in the Pipeline table and waits for another
// tab to follow.
class WinOddsTest : public testsupport::WindowFixture {};

// Three decided federal asks in each estimate band, one of them won.
Json history() {
    Json list = Json::array();
    int i = 0;
    // One estimate per band, in rising order, so band b fills rows 3b to 3b+2 and its award is row
    // 3b: rows 0, 3, 6 and 9 are won. The tests address rows by this arithmetic, so changing the
    // order or the three per band breaks them.
    for (const int estimate : {15, 35, 55, 80}) {
        for (int k = 0; k < 3; ++k, ++i) {
            Json e{{"Title", "Past " + std::to_string(i)},
                   {"Funder", "Agency"},
                   {"Stage", k == 0 ? "Awarded" : "Declined"},
                   {"Deadline", ""},
                   {"Amount", ""},
                   {"Link", ""},
                   {"Notes", ""}};
            // Only the win figure varies. Since the three entries of a band share it, the band's
            // average estimate is exactly that number, which the chart test relies on.
            e[std::string(ESTIMATE_KEY)] =
                Json{{"win", estimate},        {"fit", 40},           {"label", "Good"}, {"factors", Json::array()},
                     {"source", "Grants.gov"}, {"date", "2026-01-05"}};
            list.push_back(std::move(e));
        }
    }
    return list;
}

void write_doc(const Json& pipeline) {
    // Has to run before the AppHarness is built, because the app takes its document from this
    // config as it starts.
    uitest::write_config(
        Json{{"onboarded", true}, {"profile", {{"org", "Corvell"}, {"mission", "youth food"}}}, {"pipeline", pipeline}}
            .dump());
}

// Refers to the app's own records, not to the Json the test wrote, so calling it again after a
// stage edit gives the edited pipeline.
const Json& pipeline_of(AppHarness& h) { return h.app->document().records(Section::pipeline); }

// The Stage cell edited as the user edits it.
void set_stage(AppHarness& h, int row, const char* stage) {
    // A failed assertion here leaves only this helper; the calling test carries on and fails later
    // at its wait.
    auto* table = h.app->pipeline_tab()->findChild<QTableWidget*>("pipeline_table");
    ASSERT_NE(table, nullptr);
    // Changing the item's text makes the table emit its change signal, the same one a finished
    // cell edit ends in. Row and column must already hold an item.
    table->item(row, 2)->setText(stage);
}

Json search_rows() {
    return Json::array({Json{{"Source", "Grants.gov"},
                             {"Title", "Youth food access"},
                             {"Funder", "USDA"},
                             {"Status", "posted"},
                             {"Close Date", "05/01/2030"},
                             {"Link", "https://g"},
                             {"Notes", "food youth"}}});
}

QString win_tip(AppHarness& h) { return h.app->search_tab()->results_table()->item(0, 0)->toolTip(); }

// The cell reads like "46%"; without the sign it parses to 46. Text that is not a number would
// give 0.
int win_shown(AppHarness& h) { return h.app->search_tab()->results_table()->item(0, 0)->text().remove('%').toInt(); }

}  // namespace

TEST_F(WinOddsTest, TheWinTooltipCarriesTheRecordAtItsLevelAndFollowsStageChanges) {
    write_doc(history());
    AppHarness h;
    h.app->pipeline_tab();
    h.app->search_tab()->_on_results(search_rows());
    // The estimate is read from the table rather than fixed here, so the test holds whichever band
    // the scoring puts the row in. All four bands carry the same record, 1 of 3.
    const int win = win_shown(h);
    const std::size_t band = win_band(win);
    // Recalculated at each call from the live pipeline, so the same lambda gives the right text
    // before and after a stage change. The win level stays the one first read.
    auto expected = [&] {
        return ui::qs(record_at_level_text(calibrate(pipeline_of(h), local_today()), win, "Grants.gov"));
    };
    const QString before = win_tip(h);
    EXPECT_TRUE(before.contains(QString::fromUtf8(" chance to win \u2014 "))) << before.toStdString();
    // The record has to be the tooltip's last line, after everything the estimate itself says.
    EXPECT_TRUE(before.endsWith("\n" + expected())) << before.toStdString();
    EXPECT_TRUE(before.contains("Your record at this level: 1 of 3 won (calibrated ")) << before.toStdString();

    // The band's one award becomes a decline: the tooltip says so at once.
    set_stage(h, static_cast<int>(band * 3), "Declined");
    ASSERT_TRUE(uitest::wait_until([&] { return win_tip(h).contains("0 of 3 won"); })) << win_tip(h).toStdString();
    EXPECT_TRUE(win_tip(h).endsWith("\n" + expected()));

    // Back below five decided entries with an estimate: nothing calibrated.
    for (int row = 0; row < 8; ++row) set_stage(h, row, "Submitted");
    ASSERT_TRUE(uitest::wait_until([&] { return win_tip(h).contains("not enough history"); }))
        << win_tip(h).toStdString();
    EXPECT_FALSE(win_tip(h).contains("calibrated"));
}

TEST_F(WinOddsTest, TheDashboardDrawsEstimatedAgainstWonAndSaysWhichWayTheyRan) {
    write_doc(history());
    AppHarness h;
    h.app->resize(1200, 900);
    h.app->show();
    h.app->tabs()->setCurrentIndex(1);
    auto* dash = h.app->dashboard_tab();
    // The charts may not exist as soon as the tab is selected, so nothing is taken from them
    // before this wait succeeds.
    ASSERT_TRUE(uitest::wait_until([&] { return dash->charts_built(); }));
    auto* charts = dash->charts();
    auto* label = dash->findChild<QLabel*>("odds_label");
    ASSERT_NE(label, nullptr);

    EXPECT_EQ(charts->odds_axis()->categories(),
              (QStringList{QString::fromUtf8("3\u201327% (3)"), QString::fromUtf8("28\u201344% (3)"),
                           QString::fromUtf8("45\u201364% (3)"), QString::fromUtf8("65\u201397% (3)")}));
    const struct {
        QBarSet* set;
        std::vector<double> values;
    } expected[] = {{charts->estimated_set(), {15, 35, 55, 80}},
                    {charts->won_set(), {100.0 / 3, 100.0 / 3, 100.0 / 3, 100.0 / 3}}};
    for (const auto& e : expected) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.set->at(i), e.values[static_cast<std::size_t>(i)], 1e-9) << i;
    }
    // The average is (15 + 35 + 55 + 80) / 4 = 46.25, shown as 46%, and 4 of 12 is 33%. A gap of
    // 13 points still counts as about right.
    EXPECT_EQ(label->text(),
              "The estimates have been about right: 12 decided applications were estimated at 46% on "
              "average and 4 were won (33%).");

    // The top band's award turns into a decline; then most of the record is undone.
    set_stage(h, 9, "Declined");
    ASSERT_TRUE(uitest::wait_until([&] { return charts->won_set()->at(3) == 0.0; }));
    EXPECT_TRUE(label->text().contains("3 were won")) << label->text().toStdString();
    // Rows 8 to 11 stay decided, four in all, which is too few for a sentence.
    for (int row = 0; row < 8; ++row) set_stage(h, row, "Applying");
    ASSERT_TRUE(uitest::wait_until([&] { return label->text().startsWith("Not enough history yet"); }))
        << label->text().toStdString();
    // The top band still has its three decided entries, rows 9 to 11, yet its bars drop to zero
    // too: below the threshold no band is drawn.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(charts->estimated_set()->at(i), 0.0);
        EXPECT_EQ(charts->won_set()->at(i), 0.0);
    }
}

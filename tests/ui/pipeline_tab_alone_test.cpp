// The Pipeline tab built on its own over a FakeContext: no main window, the
// document in memory, saves to the real file in the test's HOME.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "fake_context.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::FakeContext;

namespace {

class PipelineTabAlone : public ::testing::Test {
protected:
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }

    static Json two_entries() {
        Json doc = Json::object();
        doc["pipeline"] = Json::array({{{"Title", "Alpha"}, {"Funder", "F1"}, {"Stage", "Interested"}},
                                       {{"Title", "Beta"}, {"Funder", "F2"}, {"Stage", "Submitted"}}});
        return doc;
    }
};

}  // namespace

TEST_F(PipelineTabAlone, RemoveAsksFirstThenSavesTheFile) {
    FakeContext ctx(two_entries());
    ui::PipelineTab tab(ctx);
    tab._load_pipeline_into_ui();
    tab.table()->setCurrentCell(0, 0);

    ctx.state->questions = {false, true};
    uitest::find<QPushButton>(&tab, "remove_btn")->click();
    EXPECT_EQ(ctx.state->last().title, "Remove from pipeline");
    EXPECT_EQ(ctx.saves, 0);
    EXPECT_EQ(tab.table()->rowCount(), 2);

    uitest::find<QPushButton>(&tab, "remove_btn")->click();
    ASSERT_TRUE(uitest::wait_until([&] { return ctx.saves == 1; }));
    ASSERT_EQ(tab.table()->rowCount(), 1);
    EXPECT_EQ(tab.table()->item(0, 0)->text(), "Beta");
    const Json saved = uitest::saved_config();
    ASSERT_EQ(saved["pipeline"].size(), 1u);
    EXPECT_EQ(saved["pipeline"][0]["Title"], "Beta");
}

// The document is insertion-ordered: adding a top-level key can move every
// value. Whatever runs while the tab waits (a question box, a save, a signal)
// may add one; the tab must not hold on to a value across it. A document with
// one key grows, and so moves, on the next insertion. Run under ASan.
TEST_F(PipelineTabAlone, AKeyAddedWhileTheTabWaitsMovesNothingUnderIt) {
    const Json result = Json::array({{{"Title", "Cooler"}, {"Funder", "Zephyr"}, {"Close Date", ""}}});
    {
        SCOPED_TRACE("a search result arrives while the remove box is open");
        FakeContext ctx(two_entries());
        ui::PipelineTab tab(ctx);
        ui::SearchTab search(ctx, ctx.workers());
        tab._load_pipeline_into_ui();
        tab.table()->setCurrentCell(0, 0);
        ctx.state->questions.push_back(true);
        ctx.state->on_shown = [&](const testsupport::Shown& box) {
            if (box.title == "Remove from pipeline") search._on_results(result);
        };
        uitest::find<QPushButton>(&tab, "remove_btn")->click();
        EXPECT_TRUE(json_bool(ctx.document().data(), "has_searched"));
        ASSERT_EQ(ctx.document().data()["pipeline"].size(), 1u);
        EXPECT_EQ(ctx.document().data()["pipeline"][0]["Title"], "Beta");
        EXPECT_EQ(uitest::saved_config()["pipeline"].size(), 1u);
    }
    {
        SCOPED_TRACE("the pipeline is replaced while the remove box is open");
        FakeContext ctx(two_entries());
        ui::PipelineTab tab(ctx);
        tab._load_pipeline_into_ui();
        tab.table()->setCurrentCell(0, 0);
        ctx.state->questions.push_back(true);
        ctx.state->on_shown = [&](const testsupport::Shown&) {
            ctx.document().set_records(Section::pipeline,
                                       Json::array({{{"Title", "Other"}, {"Funder", "F9"}, {"Stage", "Interested"}}}));
        };
        uitest::find<QPushButton>(&tab, "remove_btn")->click();
        // The entry asked about is gone already; nothing else is removed.
        ASSERT_EQ(ctx.document().data()["pipeline"].size(), 1u);
        EXPECT_EQ(ctx.document().data()["pipeline"][0]["Title"], "Other");
    }
    {
        SCOPED_TRACE("a listener of the pipeline's change adds a key during a stage change");
        FakeContext ctx(two_entries());
        ui::PipelineTab tab(ctx);
        tab._load_pipeline_into_ui();
        QObject::connect(&ctx.document(), &ui::Document::section_changed, [&](const ChangeEvent& e) {
            if (e.section == Section::pipeline) ctx.document().set_value("seen", true);
        });
        ctx.state->questions.push_back(false);
        tab.table()->item(0, 2)->setText("Awarded");
        QApplication::processEvents();
        EXPECT_EQ(ctx.document().data()["pipeline"][0]["Stage"], "Awarded");
        // The award question still names the right grant.
        EXPECT_TRUE(ctx.state->last("question").text.contains("Alpha"));
    }
    {
        SCOPED_TRACE("a key is added during the save that follows adding a result");
        FakeContext ctx(two_entries());
        ui::PipelineTab tab(ctx);
        tab._load_pipeline_into_ui();
        ctx.on_save = [&] { ctx.document().set_value("seen", true); };
        EXPECT_TRUE(tab._add_to_pipeline(result[0]));
        ASSERT_EQ(tab.table()->rowCount(), 3);
        EXPECT_EQ(tab.table()->item(2, 0)->text(), "Cooler");
        // What changed during the write is written after it.
        ASSERT_TRUE(uitest::wait_until([&] { return json_bool(uitest::saved_config(), "seen"); }));
    }
}

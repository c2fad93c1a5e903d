// The Pipeline tab built on its own over a FakeContext: no main window, the
// document in memory, saves to the real file in the test's HOME.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "fake_context.h"
#include "ui/tabs/pipeline_tab.h"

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
    EXPECT_EQ(ctx.saves, 1);
    ASSERT_EQ(tab.table()->rowCount(), 1);
    EXPECT_EQ(tab.table()->item(0, 0)->text(), "Beta");
    const Json saved = load_config();
    ASSERT_EQ(saved["pipeline"].size(), 1u);
    EXPECT_EQ(saved["pipeline"][0]["Title"], "Beta");
}

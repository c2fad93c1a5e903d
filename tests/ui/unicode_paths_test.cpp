// Folders and files named in Greek, Chinese and emoji: the backup, the
// restore, a draft and an export all reach them, and so does the document in
// a home folder with such a name. (On Windows a narrow path conversion throws
// for these letters; here the test keeps every path in UTF-8 end to end.)
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/util/utf8.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui_support.h"
#include "xlsx_cells.h"

#include <QTableWidget>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
namespace fs = std::filesystem;

namespace {

// Runs each test once per folder name. The parameter is UTF-8 text and goes into folder names,
// file names and document values alike, so one lossy conversion on any of these ways makes a check
// fail.
class UnicodePaths : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }
};

}  // namespace

TEST_P(UnicodePaths, BackupRestoreDraftAndExport) {
    const std::string name = GetParam();
    const fs::path folder = testsupport::temp_home() / path_from_utf8(name);
    fs::create_directories(folder);

    Json doc = Json::object();
    doc["onboarded"] = true;
    doc["profile"] = {{"org", "Corvell " + name}, {"program", "food pantry"}};
    doc["pipeline"] = Json::array({{{"Title", name + " grant"}, {"Funder", "F"}, {"Stage", "Interested"}}});
    // Saved before the window is built, since the window loads the document at start. The rest of
    // the test rests on this content, so a failed save ends it here.
    ASSERT_TRUE(save_config(doc));
    testsupport::AppHarness h;

    const fs::path backup = folder / path_from_utf8(name + " backup.json");
    h.state->files.push_back(ui::qs_path(backup));
    h.app->backup_data();
    EXPECT_EQ(h.state->last().title, "Backup complete");
    EXPECT_TRUE(h.state->last().text.endsWith(ui::qs_path(backup)));
    ASSERT_TRUE(fs::exists(backup));

    // Emptying the pipeline makes sure that the row found after the restore came from the backup
    // file.
    h.app->document().set_records(Section::pipeline, Json::array());
    // The same path again, this time as the file to restore from. The queued "yes" answers the
    // question that comes before the current document is replaced.
    h.state->files.push_back(ui::qs_path(backup));
    h.state->questions.push_back(true);
    h.app->restore_data();
    EXPECT_EQ(h.state->last().title, "Restore complete");
    ASSERT_EQ(h.app->pipeline_tab()->table()->rowCount(), 1);
    EXPECT_EQ(h.app->pipeline_tab()->table()->item(0, 0)->text(), ui::qs(name + " grant"));

    const fs::path draft = folder / path_from_utf8(name + " draft.docx");
    // Hands the results to the tab as a finished search would, so no search has to run. The draft
    // is made for the selected row, hence the current cell set next.
    h.app->search_tab()->_on_results(Json::array({{{"Title", name + " opportunity"}, {"Funder", "Zephyr"}}}));
    h.app->search_tab()->results_table()->setCurrentCell(0, 3);
    h.state->files.push_back(ui::qs_path(draft));
    h.state->questions.push_back(false);  // do not open it
    h.app->search_tab()->make_draft(false);
    EXPECT_NE(h.state->last().kind, "critical") << h.state->last().text.toStdString();
    EXPECT_TRUE(fs::exists(draft));
    // The draft is also listed in the saved document, with its path as UTF-8 text that must match
    // the chosen path byte for byte.
    const Json drafts = json_array(uitest::saved_config(), "drafts");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(json_text(drafts[0], "Path"), utf8_path(draft));

    const fs::path sheet = folder / path_from_utf8(name + " export.xlsx");
    h.state->files.push_back(ui::qs_path(sheet));
    h.app->pipeline_tab()->export_pipeline();
    EXPECT_EQ(h.state->last().title, "Export complete");
    const auto rows = testsupport::read_xlsx_rows(utf8_path(sheet));
    // The header row and the one pipeline entry.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], name + " grant");
}

TEST_P(UnicodePaths, TheDocumentLivesInAHomeFolderOfThatName) {
    const fs::path home = testsupport::temp_home() / path_from_utf8(GetParam());
    fs::create_directories(home);
    // The text is copied before setenv runs, because changing the variable may invalidate the
    // pointer getenv returned. The null check is needed since a std::string cannot be built from a
    // null pointer.
    const char* const was = std::getenv("HOME");
    const std::string old_home = was ? was : "";
    ::setenv("HOME", utf8_path(home).c_str(), 1);
    Json doc = Json::object();
    doc["profile"] = {{"org", GetParam()}};
    // HOME already names the new folder here, so the save and the read that follows both go
    // through a path with these letters.
    EXPECT_TRUE(save_config(doc));
    EXPECT_EQ(uitest::saved_config()["profile"]["org"], GetParam());
    // An unreadable document is kept beside itself under its own name.
    std::ofstream(CONFIG_PATH(), std::ios::binary) << "{not json";
    // This read finds the broken text, gives an empty document and puts the file aside. The folder
    // scan below must therefore come after it.
    EXPECT_TRUE(uitest::saved_config().empty());
    bool kept = false;
    for (const auto& e : fs::directory_iterator(CONFIG_DIR())) {
        // rfind with position 0 can match only at the start, so this is a "starts with" test. What
        // follows the prefix is left open.
        kept = kept || utf8_path(e.path().filename()).rfind("config.json.unreadable-", 0) == 0;
    }
    EXPECT_TRUE(kept);
    ::setenv("HOME", old_home.c_str(), 1);
}

// The three names cover UTF-8 sequences of two bytes (Greek), three bytes (Chinese) and four bytes
// (emoji, which take two units each in a QString). Two of them also contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Names, UnicodePaths,
    ::testing::Values("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03ad\u03b3\u03b3\u03c1\u03b1\u03c6\u03b1",
                      "\u4e2d\u6587\u8d44\u6599", "\U0001F4C1 \u00dcn\u00efc\u00f6de \U0001F389"));

// Documents and backups nested 100,000 deep: they used to load whole and then
// overflow the stack at the first save (on every start) or at the restore.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/util/utf8.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "test_files.h"
#include "ui/grant_app.h"
#include "ui/text_conv.h"
#include "ui_support.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
namespace fs = std::filesystem;

namespace {

class HostileDocument : public ::testing::Test {
protected:
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }
};

// The brackets balance, so the text is valid JSON and only its depth gives a reason to refuse it.
std::string deep_document() {
    return R"({"profile": {"org": "Deep"}, "pipeline": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
}

}  // namespace

TEST_F(HostileDocument, DeepDocumentStartsEmptyAndIsKeptAside) {
    const std::string bytes = deep_document();
    testsupport::write_config(bytes);
    {
        AppHarness h;
        EXPECT_FALSE(h.app->document().data().contains("pipeline"));
        // The profile stands before the deep array, yet it must not be kept either: the document
        // is taken whole or not at all.
        EXPECT_EQ(json_text(json_object(h.app->document().data(), "profile"), "org"), "");
        h.app->close();
    }
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(CONFIG_DIR())) {
        // Only the start of the name is compared, as the rest varies.
        if (mireldev::utf8_path(e.path().filename()).rfind("config.json.unreadable-", 0) == 0) kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    // The copy set aside must match byte for byte, so the user's data can still be recovered from
    // it.
    EXPECT_EQ(testsupport::slurp(kept[0]), bytes);
    const Json saved = uitest::saved_config();
    EXPECT_TRUE(saved.is_object());
    EXPECT_FALSE(saved.contains("pipeline"));
}

TEST_F(HostileDocument, DeepBackupIsRefusedAndChangesNothing) {
    testsupport::write_config(R"({"profile": {"org": "Before"}})");
    AppHarness h;
    const fs::path backup = testsupport::temp_home() / "deep_backup.json";
    // The temporary stream closes at the end of this statement, so the whole backup is on disk
    // before the restore reads it.
    std::ofstream(backup, std::ios::binary) << deep_document();
    const Json before = h.app->document().data();
    // Both answers are queued before the call: the file to restore, then yes to the question.
    h.state->files.push_back(ui::qs_path(backup));
    h.state->questions.push_back(true);
    h.app->restore_data();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Restore failed");
    EXPECT_NE(h.state->last().text.indexOf("nested deeper"), -1) << h.state->last().text.toStdString();
    // Compares the whole document, so a restore that replaced only a part would also fail.
    EXPECT_EQ(h.app->document().data(), before);
}

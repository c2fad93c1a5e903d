// An ordinary save is a file write and nothing else: the credential store's
// jobs run nested event loops, so a store call inside a tab's edit would let
// queued results and timers run in the middle of it.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "test_files.h"
#include "ui/grant_app.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace mireldev;

namespace {

// Counts every call that reaches the store.
class CountingSecretStore final : public SecretStore {
public:
    // Answers true although the keys live only in memory, so the app sees a store that claims to
    // keep them.
    bool persistent() const override { return true; }
    std::optional<std::string> read(const std::string& id) override {
        ++reads;
        return m_keys.read(id);
    }
    bool write(const std::string& id, const std::string& secret) override {
        ++writes;
        return m_keys.write(id, secret);
    }
    void remove(const std::string& id) override {
        ++removes;
        m_keys.remove(id);
    }
    int calls() const { return reads + writes + removes; }

    int reads = 0;
    int writes = 0;
    int removes = 0;

private:
    MemorySecretStore m_keys;
};

class QuietSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<CountingSecretStore>();
        // This goes through the counter too, so writes is already 1 when a test body starts; a
        // test that counts must compare against a number it took itself, not against zero.
        store->write("groq", "gsk_STORED");
        set_secret_store(store);
    }
    void TearDown() override { set_secret_store(nullptr); }

    // Shared with the global slot, so the counters stay readable here while the app uses the same
    // object.
    std::shared_ptr<CountingSecretStore> store;
};

}  // namespace

TEST_F(QuietSaveTest, PipelineEditsNeverTouchTheStoreAndSettingsWriteOnlyWhatChanged) {
    Json doc = Json::object();
    doc["onboarded"] = true;
    doc["provider"] = "groq";
    doc["providers"] = {{"groq", {{"api_key", ""}, {"model", "llama-3.3-70b-versatile"}, {"base_url", ""}}}};
    doc["pipeline"] = Json::array();
    for (int i = 0; i < 4; ++i) {
        doc["pipeline"].push_back({{"Title", "Grant " + std::to_string(i)},
                                   {"Funder", "F"},
                                   {"Stage", "Interested"},
                                   {"Deadline", ""},
                                   {"Amount", ""},
                                   {"Link", ""},
                                   {"Notes", ""}});
    }
    ASSERT_TRUE(save_config(doc));

    testsupport::AppHarness h;
    // The saved document held an empty api_key, so this value comes from the store.
    EXPECT_EQ(json_text(h.app->document().data()["providers"]["groq"], "api_key"), "gsk_STORED");
    // Taken after start-up, because filling in the key has already reached the store; only calls
    // from here on count against the edits.
    const int before = store->calls();
    const int writes_before = store->writes;

    QTableWidget* t = h.app->pipeline_tab()->table();
    const QStringList stages{"Applying", "Submitted"};
    // Even steps write a note to row 0 or 2, odd steps a stage to row 1 or 3. The stage alternates
    // per row, so each edit is a real change: row 1 gets Applying at i = 1, Submitted at i = 5,
    // Applying at i = 9.
    for (int i = 0; i < 20; ++i) {
        if (i % 2) {
            t->item(i % 4, 2)->setText(stages[(i / 4) % 2]);
        } else {
            t->item(i % 4, 6)->setText(QString("note %1").arg(i));
        }
    }
    // Lets work queued by the edits run before the counts are compared, so a deferred store call
    // would show up as well.
    QApplication::processEvents();
    EXPECT_EQ(store->calls(), before) << "20 pipeline edits reached the credential store";
    // Row 3 got only stages, so its note stays empty. Row 2 got its last note at i = 18, and both
    // the document and the saved file must hold it.
    EXPECT_EQ(json_text(uitest::saved_config()["pipeline"][3], "Notes"), "");
    EXPECT_EQ(json_text(h.app->document().data()["pipeline"][2], "Notes"), "note 18");
    EXPECT_EQ(json_text(uitest::saved_config()["pipeline"][2], "Notes"), "note 18");

    // Save Settings with the key unchanged writes no key.
    h.app->save_settings_clicked();
    EXPECT_EQ(store->writes, writes_before);
    // A changed key is written once, and only that one.
    uitest::find<QLineEdit>(h.app.get(), "apikey_input")->setText("gsk_NEW");
    h.app->save_settings_clicked();
    EXPECT_EQ(store->writes, writes_before + 1);
    // This read raises reads but not writes, so the write counts compared before and after it are
    // unaffected.
    EXPECT_EQ(store->read("groq").value_or(""), "gsk_NEW");
    EXPECT_EQ(testsupport::slurp(CONFIG_PATH()).find("gsk_NEW"), std::string::npos);

    // Closing with nothing pending writes nothing either.
    const int writes_after = store->writes;
    h.app->close();
    EXPECT_EQ(store->writes, writes_after);
}

TEST_F(QuietSaveTest, AKeyTypedButNotSavedIsStoredWhenTheWindowCloses) {
    Json doc = Json::object();
    doc["onboarded"] = true;
    doc["provider"] = "groq";
    ASSERT_TRUE(save_config(doc));
    {
        // The inner scope destroys the harness before the checks, so they look at what closing
        // left behind, with no window alive.
        testsupport::AppHarness h;
        uitest::find<QLineEdit>(h.app.get(), "apikey_input")->setText("gsk_TYPED");
        h.app->close();
    }
    EXPECT_EQ(store->read("groq").value_or(""), "gsk_TYPED");
    EXPECT_EQ(testsupport::slurp(CONFIG_PATH()).find("gsk_TYPED"), std::string::npos);
    // The raw file lacks the key, yet saved_config() returns it: the loaded configuration is the
    // file joined with the store.
    EXPECT_EQ(json_text(uitest::saved_config()["providers"]["groq"], "api_key"), "gsk_TYPED");
}

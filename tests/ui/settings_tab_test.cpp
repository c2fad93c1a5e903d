/*
 * Drives the settings tab inside a full application window and checks three views of each edit:
 * the widgets, the live profile and AI settings the window reports, and the saved document. Each
 * test runs with a fresh in-memory secret store, builds an AppHarness, looks widgets up by object
 * name and edits them as a user would. Answers to dialogs and file choosers are queued in the
 * harness state before the call that asks for them. The window takes its values from the document
 * when it is built, so a test that needs given content writes the config file before it creates
 * the harness.
 */
#include "ui/tabs/settings_tab.h"

#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "test_files.h"
#include "ui/grant_app.h"
#include "ui/text_conv.h"
#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mireldev;
using testsupport::AppHarness;

using testsupport::slurp;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The store has to be in place before a test body builds its window. The harness is a local of
    // that body, so the window is gone again before TearDown takes the store away, and a key from
    // one test cannot turn up in the next.
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }

    template <typename T>
    static T* find(AppHarness& h, const char* name) {
        return uitest::find<T>(h.app->settings_tab(), name);
    }
    // Picks the provider by the id stored as item data, not by its visible label. findData gives
    // -1 for an id that is not in the list, which would leave the combo with no selection, so ids
    // must match the stored data exactly.
    static void choose(AppHarness& h, const char* id) {
        auto* combo = find<QComboBox>(h, "provider_combo");
        combo->setCurrentIndex(combo->findData(QString(id)));
    }
};

}  // namespace

TEST_F(SettingsTest, FreshDocumentSelectsTheOfficeServer) {
    AppHarness h;
    auto* tab = h.app->settings_tab();
    EXPECT_EQ(find<QComboBox>(h, "provider_combo")->currentData().toString(), "ollama");
    auto* key = find<QLineEdit>(h, "apikey_input");
    EXPECT_FALSE(key->isEnabled());
    EXPECT_EQ(key->placeholderText(), "(no key needed)");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // isHidden reads the widget's own hide flag. isVisible would also depend on the window and
    // this tab being on screen.
    EXPECT_FALSE(find<QLineEdit>(h, "baseurl_input")->isHidden());
    EXPECT_EQ(find<QLineEdit>(h, "baseurl_input")->text().toStdString(), provider_spec("ollama").base_url);
    EXPECT_EQ(find<QComboBox>(h, "model_combo")->currentText(), "llama3.1:8b");
    EXPECT_FALSE(tab->_ai_needs_key());
    // Keys are not remembered with the in-memory store, and the tab says so.
    EXPECT_FALSE(find<QLabel>(h, "key_store_label")->isHidden());
    EXPECT_TRUE(find<QLabel>(h, "signup_link")->text().contains("https://ollama.com/download"));
}

TEST_F(SettingsTest, EachProviderKeepsItsOwnKey) {
    AppHarness h;
    auto* key = find<QLineEdit>(h, "apikey_input");
    choose(h, "groq");
    EXPECT_TRUE(key->isEnabled());
    key->setText("gsk_first");
    choose(h, "openai");
    // The one key field serves all providers, so it must be emptied on the switch. Otherwise the
    // groq key would be taken for the openai one.
    EXPECT_EQ(key->text(), "");
    key->setText("sk-second");
    choose(h, "groq");
    // Nothing has been saved yet: the typed key is kept per provider from the moment of the edit.
    EXPECT_EQ(key->text(), "gsk_first");
    h.app->save_settings_clicked();

    const std::string text = slurp(CONFIG_PATH());
    // Saving parts the keys from the document. The raw file holds neither of them, while the
    // document read back below has both again.
    EXPECT_EQ(text.find("gsk_first"), std::string::npos);
    EXPECT_EQ(text.find("sk-second"), std::string::npos);
    const Json doc = uitest::saved_config();
    EXPECT_EQ(doc["provider"], "groq");
    EXPECT_EQ(doc["providers"]["groq"]["api_key"], "gsk_first");
    EXPECT_EQ(doc["providers"]["openai"]["api_key"], "sk-second");
    EXPECT_EQ(h.app->status_bar()->currentMessage(),
              QString::fromUtf8("AI ready: Groq \u00b7 llama-3.3-70b-versatile"));
}

TEST_F(SettingsTest, AddressRowOnlyForCompatibleServers) {
    AppHarness h;
    // No key is typed in this test, so needs_key is true just for the providers that demand one.
    // The flags are independent: custom accepts a key without needing it, openrouter shows the
    // address row and still needs a key, and ollama takes none.
    const struct {
        const char* id;
        bool row_shown;
        bool key_enabled;
        bool needs_key;
    } cases[] = {{"anthropic", false, true, true},
                 {"google", false, true, true},
                 {"custom", true, true, false},
                 {"openrouter", true, true, true},
                 {"ollama", true, false, false}};
    for (const auto& c : cases) {
        choose(h, c.id);
        EXPECT_EQ(!find<QLineEdit>(h, "baseurl_input")->isHidden(), c.row_shown) << c.id;
        EXPECT_EQ(find<QLineEdit>(h, "apikey_input")->isEnabled(), c.key_enabled) << c.id;
        EXPECT_EQ(h.app->settings_tab()->_ai_needs_key(), c.needs_key) << c.id;
        // This holds for hidden rows too: after a switch to anthropic the address in use must be
        // its own, not one left from the provider before.
        EXPECT_EQ(h.app->llm().base_url, provider_spec(c.id).base_url) << c.id;
    }
    // The loop ended on ollama, which has an address and a model. Both must be cleared for custom,
    // which has no presets to put in their place.
    choose(h, "custom");
    EXPECT_EQ(find<QComboBox>(h, "model_combo")->count(), 0);
    EXPECT_EQ(find<QLineEdit>(h, "baseurl_input")->text(), "");
}

TEST_F(SettingsTest, BlankKeyShowsTheGuardWhichCanOpenSettings) {
    AppHarness h;
    choose(h, "groq");
    // Three spaces count as no key; the guard looks at the trimmed text.
    find<QLineEdit>(h, "apikey_input")->setText("   ");
    EXPECT_TRUE(h.app->ai_needs_key());
    // Starting from tab 0 makes the two outcomes distinct: "Not now" stays on 0, "Open Settings"
    // moves to 8.
    h.app->tabs()->setCurrentIndex(0);
    // A choice is an index into the box's buttons, here {"Open Settings", "Not now"}. It is queued
    // first because the box is answered inside the call.
    h.state->choices.push_back(1);  // "Not now"
    h.app->warn_no_key("the agent");
    EXPECT_EQ(h.app->tabs()->currentIndex(), 0);
    const auto box = h.state->last();
    EXPECT_EQ(box.title, "Choose an AI provider");
    EXPECT_EQ(box.text, "To use the agent, pick an AI provider in Settings.");
    EXPECT_EQ(box.buttons, (QStringList{"Open Settings", "Not now"}));
    EXPECT_TRUE(box.informative.startsWith(QString::fromUtf8("Free options need no paid key \u2014 Ollama")));
    h.state->choices.push_back(0);
    h.app->warn_no_key();
    EXPECT_EQ(h.state->last().text, "To use this AI feature, pick an AI provider in Settings.");
    EXPECT_EQ(h.app->tabs()->currentIndex(), 8);
}

TEST_F(SettingsTest, ClearedModelFallsBackToTheDefault) {
    AppHarness h;
    choose(h, "openai");
    find<QComboBox>(h, "model_combo")->setCurrentText("");
    // The blank must not be used as a model name anywhere: not in the live settings, not in the
    // field after leaving and returning, and not in the saved document.
    EXPECT_EQ(h.app->llm().model, "gpt-4o-mini");
    choose(h, "groq");
    choose(h, "openai");
    EXPECT_EQ(find<QComboBox>(h, "model_combo")->currentText(), "gpt-4o-mini");
    h.app->save_settings_clicked();
    EXPECT_EQ(h.app->document().data()["providers"]["openai"]["model"], "gpt-4o-mini");
}

TEST_F(SettingsTest, ProfileIsTrimmedAndAmountFormatted) {
    AppHarness h;
    find<QLineEdit>(h, "org_input")->setText("  Corvell Eastside  ");
    find<QPlainTextEdit>(h, "impact_input")->setPlainText("\n45,000 meals\n");
    auto* amount = find<QSpinBox>(h, "amount_input");
    // A QSpinBox clamps setValue to its range, and its default maximum is 99. Without the raised
    // limit the 25000 set below would become 99.
    EXPECT_EQ(amount->maximum(), 100000000);
    EXPECT_EQ(amount->prefix(), "$ ");
    // Zero stands for "no amount", so the text is empty and not "$0".
    EXPECT_EQ(h.app->profile().amount, "");
    amount->setValue(25000);
    const OrgProfile p = h.app->profile();
    EXPECT_EQ(p.org, "Corvell Eastside");
    EXPECT_EQ(p.impact_stats, "45,000 meals");
    EXPECT_EQ(p.amount, "$25,000");
    EXPECT_EQ(p.amount_value, 25000);
}

TEST_F(SettingsTest, AmountThatIsNotANumberLeavesTheBox) {
    // An ofstream does not create missing folders, so the folder comes first. The temporary stream
    // closes at the end of its statement, so the text is on disk before the window reads it.
    std::filesystem::create_directories(CONFIG_DIR());
    std::ofstream(CONFIG_PATH()) << R"({"profile": {"org": "A", "amount_value": "lots"}})";
    AppHarness h;
    EXPECT_EQ(find<QSpinBox>(h, "amount_input")->value(), 0);
    // One bad value costs only its own field; the rest of the profile still loads.
    EXPECT_EQ(find<QLineEdit>(h, "org_input")->text(), "A");
}

TEST_F(SettingsTest, ShowRevealsTheKeyAndHidesItAgain) {
    AppHarness h;
    auto* key = find<QLineEdit>(h, "apikey_input");
    auto* show = find<QCheckBox>(h, "showkey");
    show->setChecked(true);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    show->setChecked(false);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
}

// Every edit is in the document when it is made, so a backup holds the
// settings as the user left them, keys excepted.
TEST_F(SettingsTest, BackupHoldsTheSettingsAsEditedWithoutKeys) {
    AppHarness h;
    choose(h, "groq");
    find<QLineEdit>(h, "apikey_input")->setText("gsk_saved");
    h.app->save_settings_clicked();

    // These edits follow the last save, so the backup can hold them only if it is taken from the
    // live document.
    find<QLineEdit>(h, "org_input")->setText("Edited Org");
    choose(h, "openai");
    find<QLineEdit>(h, "apikey_input")->setText("sk-unsaved");
    const auto target = testsupport::temp_home() / "b.json";
    h.state->files.push_back(ui::qs_path(target));
    h.app->backup_data();
    const Json backup = Json::parse(slurp(target));
    EXPECT_EQ(backup["profile"]["org"], "Edited Org");
    EXPECT_EQ(backup["provider"], "openai");
    // Both a saved key (groq) and one typed but not saved (openai) are blanked. The field stays in
    // the backup as an empty string.
    EXPECT_EQ(backup["providers"]["openai"]["api_key"], "");
    EXPECT_EQ(backup["providers"]["groq"]["api_key"], "");
    // Searching the raw text also catches a key that ended up outside its own field.
    EXPECT_EQ(slurp(target).find("sk-unsaved"), std::string::npos);
}

TEST_F(SettingsTest, DarkModeCheckBoxFollowsDocumentAndRestore) {
    AppHarness h;
    auto* dark = find<QCheckBox>(h, "dark_check");
    EXPECT_FALSE(dark->isChecked());
    dark->setChecked(true);
    // The toggle itself saves; no save button is pressed here.
    EXPECT_TRUE(json_bool(uitest::saved_config(), "dark"));
    const auto backup = testsupport::temp_home() / "light.json";
    std::ofstream(backup) << R"({"dark": false})";
    h.state->files.push_back(ui::qs_path(backup));
    h.state->questions.push_back(true);
    h.app->restore_data();
    // The pointer was found before the restore, so the tab has to update this same check box to
    // match the restored document.
    EXPECT_FALSE(dark->isChecked());
}

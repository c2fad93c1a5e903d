#include "ui/grant_app.h"

#include "core/constants.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "test_files.h"
#include "ui/style_sheets.h"
#include "ui/tabs/search_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/text_conv.h"
#include "ui_test_helpers.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mireldev;
using testsupport::AppHarness;
namespace fs = std::filesystem;

using testsupport::slurp;
using testsupport::write_config;

namespace {

class WindowTest : public testsupport::WindowFixture {};

}  // namespace

TEST_F(WindowTest, FreshDocumentShowsTheFrame) {
    AppHarness h;
    ui::GrantApp& app = *h.app;
    EXPECT_EQ(app.windowTitle(), QString::fromUtf8("MirelDev  \u2014  Corvell Grant & Development Suite"));
    EXPECT_EQ(app.minimumSize(), QSize(900, 600));
    EXPECT_EQ(app.geometry(), QRect(80, 50, 1200, 760));
    EXPECT_FALSE(app.windowIcon().isNull());

    const QStringList titles{
        QString::fromUtf8("\U0001F3AF  Agent"),   QString::fromUtf8("\U0001F4CA  Dashboard"),
        QString::fromUtf8("\U0001F50E  Search"),  QString::fromUtf8("\U0001F4CB  Pipeline"),
        QString::fromUtf8("\U0001F4DD  Drafts"),  QString::fromUtf8("\U0001F4B0  Capital Model"),
        QString::fromUtf8("\U0001F91D  Funders"), QString::fromUtf8("\U0001F3C6  Awards & Reporting"),
        QString::fromUtf8("\u2699  Settings")};
    ASSERT_EQ(app.tabs()->count(), titles.size());
    app.build_all_tabs();
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(app.tab_title(i), titles[i]);
        // Every page but the Capital Model sits in a frameless, resizing scroll area.
        auto* area = app.tabs()->widget(i)->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_EQ(area != nullptr, i != 5) << i;
        if (area) {
            EXPECT_TRUE(area->widgetResizable());
            EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
        }
    }
    EXPECT_EQ(app.status_bar()->currentMessage(), QString::fromUtf8("AI ready: Ollama \u00b7 llama3.1:8b"));
    EXPECT_EQ(qApp->styleSheet(), ui::STYLESHEET());
}

TEST_F(WindowTest, BannerHoldsLogoTitlesButtonsAndBadge) {
    AppHarness h;
    auto* banner = h.app->findChild<QFrame*>("headerBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->height(), 66);
    EXPECT_EQ(h.app->findChild<QLabel*>("appTitle")->text(), "MirelDev");
    EXPECT_EQ(h.app->findChild<QLabel*>("appBadge")->text(), QString::fromStdString("v" + std::string(APP_VERSION)));
    EXPECT_FALSE(h.app->findChild<QLabel*>("appLogo")->pixmap().isNull());
    QStringList buttons;
    for (auto* b : banner->findChildren<QPushButton*>("headerBtn")) buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("\U0001F4AC  Ask Mirel"), "Help"}));
}

TEST_F(WindowTest, StatusLineNamesProviderAndModel) {
    const struct {
        const char* doc;
        const char* expected;
    } cases[] = {
        {R"({"provider": "groq"})",
         "AI: Groq \u00b7 llama-3.3-70b-versatile   \u2014 add an API key in Settings to enable AI features"},
        {R"({"provider": "custom"})", "AI ready: Custom \u00b7 default"},
        {R"({"provider": "no-such-provider"})", "AI ready: Ollama \u00b7 llama3.1:8b"},
        {R"({"provider": "groq", "providers": {"groq": {"api_key": "gsk_x", "model": "gemma2-9b-it", "base_url": ""}}})",
         "AI ready: Groq \u00b7 gemma2-9b-it"},
        {R"({"api_key": "sk-ant-legacy", "model": "claude-haiku-4-5", "provider": "anthropic"})",
         "AI ready: Anthropic Claude \u00b7 claude-haiku-4-5"},
    };
    for (const auto& c : cases) {
        write_config(c.doc);
        AppHarness h;
        EXPECT_EQ(h.app->status_bar()->currentMessage(), QString::fromUtf8(c.expected)) << c.doc;
    }
}

TEST_F(WindowTest, DarkThemeFromTheDocumentAndToggleSavesAtOnce) {
    write_config(R"({"dark": true})");
    AppHarness h;
    EXPECT_EQ(qApp->styleSheet(), ui::STYLESHEET_DARK());
    h.app->_toggle_dark(false);
    EXPECT_EQ(qApp->styleSheet(), ui::STYLESHEET());
    EXPECT_FALSE(json_bool(uitest::saved_config(), "dark", true));
    h.app->_toggle_dark(true);
    EXPECT_EQ(qApp->styleSheet(), ui::STYLESHEET_DARK());
    EXPECT_TRUE(json_bool(uitest::saved_config(), "dark"));
}

TEST_F(WindowTest, StyleSheetsCarryTheirOwnColours) {
    for (const char* c : {"#a81b23", "#d22630", "#e0453f", "#eef1f6", "#fce1e3", "#6b7385"}) {
        EXPECT_TRUE(ui::STYLESHEET().contains(c)) << c;
    }
    for (const char* c : {"#7e1319", "#b31f27", "#14171c", "#4a1c20", "#ff6b6b", "#c62430"}) {
        EXPECT_TRUE(ui::STYLESHEET_DARK().contains(c)) << c;
    }
    EXPECT_FALSE(ui::STYLESHEET().contains("${"));
    EXPECT_FALSE(ui::STYLESHEET_DARK().contains("${"));
}

TEST_F(WindowTest, GotoTabGoesByIdAndEachPageHasItsTitle) {
    AppHarness h;
    h.app->_goto_tab(ui::TabId::awards);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 7);
    EXPECT_EQ(h.app->tab_title(7), QString::fromUtf8("\U0001F3C6  Awards & Reporting"));
    h.app->_goto_tab(ui::TabId::settings);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 8);
}

TEST_F(WindowTest, ShortcutsReachSearchAndAgent) {
    AppHarness h;
    h.app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    h.app->activateWindow();
    h.app->tabs()->setCurrentIndex(6);
    QTest::keyClick(h.app.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 2);
    EXPECT_TRUE(uitest::wait_until([&] { return h.app->search_tab()->search_input()->hasFocus(); }));
    QTest::keyClick(h.app.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 0);
    QTest::keyClick(h.app.get(), Qt::Key_F5);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 0);
}

TEST_F(WindowTest, ClosingSavesTheDocument) {
    write_config(R"({"zz_unknown": 1, "profile": {"org": "Corvell"}})");
    {
        AppHarness h;
        h.app->close();
    }
    const Json doc = uitest::saved_config();
    EXPECT_EQ(doc["zz_unknown"], 1);
    EXPECT_EQ(doc["profile"]["org"], "Corvell");
    EXPECT_EQ(doc["provider"], "ollama");
    EXPECT_EQ(doc["model"], "claude-sonnet-5");
}

TEST_F(WindowTest, LegacyKeyMovesIntoProvidersAndOutOfTheFile) {
    write_config(R"({"api_key": "sk-ant-LEGACY-KEY", "model": "claude-opus-4-8"})");
    AppHarness h;
    h.app->save_settings_clicked();
    EXPECT_EQ(h.state->last().title, "Settings");
    EXPECT_EQ(h.state->last().text, "Saved.");
    const std::string text = slurp(CONFIG_PATH());
    EXPECT_EQ(text.find("LEGACY-KEY"), std::string::npos);
    const Json doc = uitest::saved_config();
    EXPECT_EQ(doc["providers"]["anthropic"]["api_key"], "sk-ant-LEGACY-KEY");
    EXPECT_EQ(doc["providers"]["anthropic"]["model"], "claude-opus-4-8");
    EXPECT_EQ(doc["model"], "claude-opus-4-8");
    EXPECT_EQ(secret_store().read("anthropic").value_or(""), "sk-ant-LEGACY-KEY");
}

TEST_F(WindowTest, SaveSettingsReportsAFailedWrite) {
    AppHarness h;
    fs::create_directories(CONFIG_PATH() / "blocked");
    h.app->save_settings_clicked();
    EXPECT_EQ(h.state->last().kind, "information");
    EXPECT_EQ(h.state->last().text, "Could not write config.");
}

TEST_F(WindowTest, BackupWritesTheWholeDocumentWithoutKeys) {
    write_config(
        R"({"zz_unknown": [1, 2], "providers": {"openai": {"api_key": "sk-BACKUP-SECRET", "model": "", "base_url": ""}}})");
    AppHarness h;
    const fs::path target = testsupport::temp_home() / "backup.json";
    h.state->files.push_back(ui::qs_path(target));
    h.app->backup_data();
    const auto save_dialog = h.state->shown.front();
    EXPECT_EQ(save_dialog.kind, "save_file");
    EXPECT_EQ(save_dialog.title, "Backup data");
    EXPECT_TRUE(QRegularExpression("grant_backup_\\d{8}_\\d{4}\\.json$").match(save_dialog.text).hasMatch())
        << save_dialog.text.toStdString();
    EXPECT_EQ(h.state->last().title, "Backup complete");
    EXPECT_EQ(h.state->last().text,
              "Saved all data (profile, pipeline, drafts, saved searches) to:\n" + ui::qs_path(target));
    const std::string text = slurp(target);
    EXPECT_EQ(text.find("BACKUP-SECRET"), std::string::npos);
    const Json backup = Json::parse(text);
    EXPECT_EQ(backup["zz_unknown"], Json::array({1, 2}));
    EXPECT_TRUE(backup.contains("profile"));
}

TEST_F(WindowTest, BackupCancelledOrRefused) {
    AppHarness h;
    h.state->files.push_back("");
    h.app->backup_data();
    EXPECT_EQ(h.state->shown.size(), 1u);
    h.state->files.push_back(ui::qs_path(testsupport::temp_home() / "missing" / "b.json"));
    h.app->backup_data();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Backup failed");
}

TEST_F(WindowTest, RestoreRefusesWhatIsNotABackup) {
    write_config(R"({"profile": {"org": "Before"}, "dark": false})");
    AppHarness h;
    const fs::path list = testsupport::temp_home() / "list.json";
    std::ofstream(list) << "[1, 2]";
    const fs::path broken = testsupport::temp_home() / "broken.json";
    std::ofstream(broken) << "{\"profile\": ";
    const Json before = h.app->document().data();
    for (const auto& path : {list, broken}) {
        h.state->files.push_back(ui::qs_path(path));
        h.state->questions.push_back(true);
        h.app->restore_data();
        EXPECT_EQ(h.state->last().kind, "critical");
        EXPECT_EQ(h.state->last().title, "Restore failed");
        EXPECT_EQ(h.app->document().data(), before);
    }
    EXPECT_FALSE(h.state->last("critical").text.isEmpty());  // the parser's own message
    EXPECT_EQ(h.state->shown[2].text, "Not a valid backup file.");
}

TEST_F(WindowTest, RestoreReplacesTheDocumentAsAWhole) {
    write_config(R"({"profile": {"org": "Before"}, "dark": false, "pipeline": [{"Title": "Old"}]})");
    AppHarness h;
    const fs::path backup = testsupport::temp_home() / "good.json";
    std::ofstream(backup) << R"({"profile": {"org": "Restored"}, "dark": true, "provider": "groq"})";

    h.state->files.push_back(ui::qs_path(backup));
    h.state->questions.push_back(false);
    h.app->restore_data();
    EXPECT_EQ(h.app->document().data()["profile"]["org"], "Before");

    h.state->files.push_back(ui::qs_path(backup));
    h.state->questions.push_back(true);
    h.app->restore_data();
    EXPECT_EQ(h.state->last().title, "Restore complete");
    EXPECT_EQ(h.state->last().text, "Your data has been restored.");
    EXPECT_FALSE(h.app->document().data().contains("pipeline"));
    EXPECT_EQ(uitest::saved_config()["profile"]["org"], "Restored");
    EXPECT_EQ(h.app->settings_tab()->_profile().org, "Restored");
    EXPECT_EQ(qApp->styleSheet(), ui::STYLESHEET_DARK());
    EXPECT_EQ(h.app->status_bar()->currentMessage(),
              QString::fromUtf8(
                  "AI: Groq \u00b7 llama-3.3-70b-versatile   \u2014 add an API key in Settings to enable AI features"));
}

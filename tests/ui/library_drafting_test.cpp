// The passage library in drafting: model drafts carry the approved
// passages in their prompt (against the loopback model), template drafts
// fill their sections from them, and the preview inserts a passage at the
// cursor and saves a selection as a new one.
#include "core/documents/document_text.h"
#include "core/library/library.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/dialogs/modal.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <filesystem>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
namespace fs = std::filesystem;

namespace {

const std::string kChat = "/v1/chat/completions";

class ModalScript {
public:
    explicit ModalScript(ui::ModalRunner runner) : m_previous(ui::set_modal_runner(std::move(runner))) {}
    ~ModalScript() { ui::set_modal_runner(m_previous); }

private:
    ui::ModalRunner m_previous;
};

Passage passage(std::string title, SectionKind kind, std::string text, bool approved) {
    Passage p;
    p.title = std::move(title);
    p.kind = kind;
    p.text = std::move(text);
    p.approved = approved;
    p.last_reviewed = "2026-06-01";
    return p;
}

class LibraryDraftingTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        Json doc = Json::object();
        doc["service_hosts"] = {{"ollama_office", model.base_url() + "/v1"},
                                {"grants_gov_api", grants.base_url()},
                                {"grants_gov_attachments", grants.base_url()}};
        doc["profile"] = {{"org", "Corvell Food Bank"}, {"program", "food pantry"}, {"location", "Fresno, CA"}};
        doc["onboarded"] = true;
        save_config(doc);
        model.route_fixture("POST", kChat, "openai/pai-chat-success-gpt-4o-mini.json");
        auto library = Library::open(LIBRARY_PATH());
        library->add(
            passage("Pantry need", SectionKind::need, "APPROVED NEED: pantry visits in Fresno doubled.", true));
        library->add(
            passage("Pantry history", SectionKind::history, "APPROVED HISTORY: the pantry opened in a church.", true));
        library->add(passage("Pantry draft", SectionKind::need, "UNAPPROVED: pantry numbers to check.", false));
    }
    void TearDown() override { set_secret_store(nullptr); }

    static void show_row(AppHarness& h) {
        h.app->search_tab()->_on_results(Json::array({Json{{"Source", "Grants.gov"},
                                                           {"Title", "Food Pantry Equipment"},
                                                           {"Funder", "USDA"},
                                                           {"Status", "posted"},
                                                           {"Close Date", "09/30/2026"},
                                                           {"Link", "https://example.org/opp"},
                                                           {"Notes", ""}}}));
        h.app->search_tab()->results_table()->setCurrentCell(0, 3);
    }

    std::string last_prompt() const {
        const Json body = Json::parse(model.last_request().body, nullptr, false);
        return body.is_object() ? body["messages"][1]["content"].get<std::string>() : std::string();
    }

    testsupport::LoopbackServer model;
    testsupport::LoopbackServer grants;
};

}  // namespace

TEST_F(LibraryDraftingTest, ModelDraftPromptCarriesApprovedPassagesOnly) {
    AppHarness h;
    show_row(h);
    uitest::find<QCheckBox>(h.app.get(), "autofetch_check")->setChecked(false);
    ModalScript script([](QDialog& d) {
        d.reject();
        return static_cast<int>(QDialog::Rejected);
    });
    uitest::find<QPushButton>(h.app.get(), "draft_ai_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    const std::string prompt = last_prompt();
    EXPECT_NE(prompt.find("=== APPROVED LIBRARY PASSAGES"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Never invent facts"), std::string::npos);
    EXPECT_NE(prompt.find("APPROVED NEED: pantry visits in Fresno doubled."), std::string::npos);
    EXPECT_NE(prompt.find("APPROVED HISTORY"), std::string::npos);
    EXPECT_EQ(prompt.find("UNAPPROVED"), std::string::npos);
}

TEST_F(LibraryDraftingTest, TemplateDraftFillsSectionsFromApprovedPassages) {
    AppHarness h;
    show_row(h);
    uitest::find<QComboBox>(h.app.get(), "draft_type_combo")->setCurrentText("Full Proposal");
    const fs::path out = testsupport::temp_home() / "template.docx";
    h.state->files.push_back(ui::qs_path(out));
    h.state->questions.push_back(false);  // "Open the draft now?"
    uitest::find<QPushButton>(h.app.get(), "draft_template_btn")->click();
    ASSERT_TRUE(fs::exists(out));
    const std::string text = read_text_from_file(out);
    EXPECT_NE(text.find("Statement of Need\nAPPROVED NEED: pantry visits in Fresno doubled."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Organizational Background\nAPPROVED HISTORY"), std::string::npos);
    EXPECT_EQ(text.find("UNAPPROVED"), std::string::npos);
    // A section without a passage of its kind keeps its blanks.
    EXPECT_NE(text.find("[indicators]"), std::string::npos);
}

TEST_F(LibraryDraftingTest, PreviewInsertsAPassageAndSavesASelection) {
    AppHarness h;
    show_row(h);
    uitest::find<QCheckBox>(h.app.get(), "autofetch_check")->setChecked(false);
    QString seen;
    h.state->texts = {QString("history"), QString("Closing thanks")};
    h.state->choices = {0};
    ModalScript script([&](QDialog& d) {
        auto* box = d.findChild<QPlainTextEdit*>("preview_text");
        if (!box) return static_cast<int>(QDialog::Rejected);
        QTextCursor start = box->textCursor();
        start.movePosition(QTextCursor::Start);
        box->setTextCursor(start);
        d.findChild<QPushButton*>("preview_insert_library_btn")->click();
        seen = box->toPlainText();
        QTextCursor select = box->textCursor();
        select.movePosition(QTextCursor::Start);
        select.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        box->setTextCursor(select);
        d.findChild<QPushButton*>("preview_save_selection_btn")->click();
        d.reject();
        return static_cast<int>(QDialog::Rejected);
    });
    uitest::find<QPushButton>(h.app.get(), "draft_ai_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(seen.startsWith("APPROVED HISTORY: the pantry opened in a church.")) << seen.toStdString();
    auto library = Library::open(LIBRARY_PATH());
    const auto saved = library->search("Closing thanks");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].passage.text, "APPROVED");
    EXPECT_EQ(saved[0].passage.origin, PassageOrigin::draft);
    EXPECT_EQ(saved[0].passage.source, "Food Pantry Equipment");
    EXPECT_FALSE(saved[0].passage.approved);
}

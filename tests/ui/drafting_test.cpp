// The drafting flow end to end: template and model drafts from a result row,
// the preview before saving, the files written and recorded, the funder
// document controls, the compliance check and the review of a draft file,
// against loopback model and Grants.gov servers.
#include "core/documents/document_text.h"
#include "core/pipeline/calibration.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "drafting_support.h"
#include "loopback_server.h"
#include "pdf_maker.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/dialogs/modal.h"
#include "ui/grant_app.h"
#include "ui/services/draft_files.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui_support.h"
#include "ui_test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using testsupport::Reply;

namespace {

namespace fs = std::filesystem;

const std::string kChat = "/v1/chat/completions";
const std::string kFetch = "/v1/api/fetchOpportunity";
const std::string kDownload = "/grantsws/rest/opportunity/att/download/";
const std::string kReplyFixture = "openai/pai-chat-success-gpt-4o-mini.json";
// Has to equal the message text inside kReplyFixture, because tests compare dialogs, files and the
// clipboard with it.
const QString kReplyText = "Hello! How can I assist you today?";

// What a dialog of ours showed when it ran.
struct SeenDialog {
    // Normally the dialog's object name; preview_runner also stores "still_open" here to mark a
    // preview that a Save click did not close.
    QString name;
    QString title;
    QString text;
};

// Binary mode keeps the bytes as they are on disk, which the check for the "PK" signature needs. A
// file that cannot be opened gives an empty string.
std::string read_file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed open is not reported, so callers write into out_dir, which SetUp has already created.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// The keys are those of a search result. Notes carries the opportunity id in the form "id=361403;
// Opp #...", which is how a row leads to the Grants.gov details; left empty, the row has no id.
Json grant_row(const std::string& title, const std::string& funder, const std::string& notes = {}) {
    return {{"Source", "Grants.gov"},
            {"Title", title},
            {"Funder", funder},
            {"Status", "posted"},
            {"Close Date", "09/30/2026"},
            {"Link", "https://example.org/opp"},
            {"Notes", notes}};
}

// Each test builds its own AppHarness as a local after SetUp has stored the configuration. The
// harness is therefore gone before TearDown resets the secret store and before the two servers,
// which are members, are destroyed.
class DraftingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is replaced by one in memory before any window exists, so keys are neither
        // read from nor written to the system's own store.
        set_secret_store(std::make_shared<MemorySecretStore>());
        // The saved document points the service addresses at the two loopback servers. A test that
        // needs another setting edits the saved document before it builds its AppHarness.
        save_config(testsupport::drafting_document(model.base_url(), grants.base_url()));
        // The default answer for chat requests. Tests that need a slow, stalled or failing model
        // register another reply for the same path.
        model.route_fixture("POST", kChat, kReplyFixture);
        out_dir = fs::path(QDir::homePath().toStdString()) / "drafts";
        fs::create_directories(out_dir);
    }
    void TearDown() override { set_secret_store(nullptr); }

    // Shows two results and selects the first.
    static void show_results(AppHarness& h, const Json& rows) {
        // Rows are handed straight to the handler for finished searches, so no search request is
        // made.
        h.app->search_tab()->_on_results(rows);
        select(h, 0);
    }
    // Column 3 holds the title; column 4 holds the funder and column 0 the win estimate, as the
    // tests using cell() rely on.
    static void select(AppHarness& h, int row) { h.app->search_tab()->results_table()->setCurrentCell(row, 3); }
    // The row and column must exist: item() returns null for an empty cell and the result is
    // dereferenced at once.
    static QString cell(AppHarness& h, int row, int column) {
        return h.app->search_tab()->results_table()->item(row, column)->text();
    }
    template <typename T>
    static T* find(AppHarness& h, const char* name) {
        return uitest::find<T>(h.app.get(), name);
    }
    static QString log_text(AppHarness& h) { return h.app->search_tab()->activity_log()->toPlainText(); }
    // Counts by path, so a request to the model server for anything other than a chat completion
    // does not disturb the number.
    std::size_t chat_requests() const {
        std::size_t n = 0;
        for (const auto& r : model.requests()) n += r.path == kChat ? 1 : 0;
        return n;
    }
    QString out(const std::string& name) const { return ui::qs_path(out_dir / name); }

    // A runner for the preview: optionally replaces the text, then presses
    // Save once per scripted file answer until the dialog is accepted.
    ui::ModalRunner preview_runner(const std::optional<QString>& edit, std::vector<SeenDialog>* seen, int saves = 1) {
        // The text and the click count are copied into the runner, but seen is a plain pointer.
        // The vector has to outlive the runner, so tests declare it before the ScopedModalRunner.
        return [edit, seen, saves](QDialog& dialog) {
            auto* box = dialog.findChild<QPlainTextEdit*>("preview_text");
            if (seen) {
                // Recorded before anything is edited or clicked, so the first entry holds the text
                // as the dialog opened with it. A dialog without "preview_text" must have a
                // "text_box", since that pointer is used unchecked.
                seen->push_back(
                    {dialog.objectName(), dialog.windowTitle(),
                     box ? box->toPlainText() : dialog.findChild<QPlainTextEdit*>("text_box")->toPlainText()});
            }
            if (!box) {
                // The text window: its copy button takes the whole text.
                if (auto* copy = dialog.findChild<QPushButton*>("copy_btn")) copy->click();
                dialog.reject();
                return static_cast<int>(QDialog::Rejected);
            }
            // No value means the model's text is left alone, while an empty string would clear the
            // box.
            if (edit) box->setPlainText(*edit);
            auto* save = dialog.findChild<QPushButton*>("preview_save_btn");
            // A Save click that is cancelled or fails leaves the result unaccepted and the loop
            // goes on. With saves = 2 and the answers "cancel, report", the first click leaves the
            // dialog open and the second accepts it, which ends the loop early if more clicks were
            // allowed.
            for (int i = 0; i < saves && dialog.result() != QDialog::Accepted; ++i) {
                save->click();
                // The box is read again after the click, which shows whether the user's edits
                // survived a save that did not go through.
                if (seen && dialog.result() != QDialog::Accepted)
                    seen->push_back({"still_open", {}, box->toPlainText()});
            }
            return dialog.result();
        };
    }

    // Fixture members, so the servers are already there when SetUp asks for their addresses and
    // they last through the whole test body.
    testsupport::LoopbackServer model;
    testsupport::LoopbackServer grants;
    fs::path out_dir;
};

}  // namespace

TEST_F(DraftingTest, TemplateDraftIsWrittenRecordedAndOpened) {
    AppHarness h;
    show_results(h, Json::array({grant_row("Food Pantry Equipment: Phase #2!", "USDA")}));
    auto* type = find<QComboBox>(h, "draft_type_combo");
    type->setCurrentText("Full Proposal");
    const QString path = out("template.docx");
    // Answers are queued before the click because the dialogs open while the click is being
    // handled. They are taken from the front, one for each file dialog.
    h.state->files.push_back(path);
    h.state->questions.push_back(true);  // "Open the draft now?"
    find<QPushButton>(h, "draft_template_btn")->click();

    // The first thing shown is the save dialog, so a template draft has no preview step before it.
    // Its text field holds the proposed path.
    const auto save = h.state->shown[0];
    EXPECT_EQ(save.kind, "save_file");
    EXPECT_EQ(save.title, "Save application draft");
    const QString proposed = QFileInfo(save.text).fileName();
    // The colon, the hash and the exclamation mark of the title are dropped from the file name,
    // while the blanks between words stay.
    EXPECT_TRUE(proposed.startsWith("Draft_Template_Food Pantry Equipment Phase 2_")) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(".docx"));
    // Lengths are compared, not names, because the stamp comes from the clock. The sample stands
    // for eight date digits, an underscore and four time digits, so the check holds at any time of
    // day.
    EXPECT_EQ(proposed.size(), QString("Draft_Template_Food Pantry Equipment Phase 2_20260305_1407.docx").size());

    ASSERT_TRUE(fs::exists(path.toStdString()));
    // A .docx file is a ZIP archive, and those begin with the letters "PK". This catches plain
    // text written under a .docx name.
    EXPECT_TRUE(read_file_text(path.toStdString()).starts_with("PK"));
    const std::string text = read_text_from_file(path.toStdString());
    EXPECT_NE(text.find("Executive Summary"), std::string::npos);
    EXPECT_NE(text.find("Corvell Food Bank"), std::string::npos);

    const Json drafts = json_array(uitest::saved_config(), "drafts");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]["Type"], "Template Full Proposal");
    // The record keeps the title in full; the filtering applies to the file name alone.
    EXPECT_EQ(drafts[0]["Title"], "Food Pantry Equipment: Phase #2!");
    EXPECT_EQ(drafts[0]["Funder"], "USDA");
    EXPECT_EQ(drafts[0]["Path"], path.toStdString());
    // A date and time to the minute, such as "2026-03-05 14:07", is 16 characters long.
    EXPECT_EQ(QString::fromStdString(drafts[0]["Date"].get<std::string>()).size(), 16);

    const auto created = h.state->last("question");
    EXPECT_EQ(created.title, "Draft created");
    EXPECT_EQ(created.text, "Saved to:\n" + path +
                                "\n\nReview it, verify every claim, complete each [bracketed] item, and submit "
                                "through the funder's official portal - this tool does not submit for you.\n\nOpen "
                                "the draft now?");
    // The queued Yes leads to exactly one file being opened, and by its absolute path.
    ASSERT_EQ(h.state->opened_files.size(), 1u);
    EXPECT_EQ(h.state->opened_files[0], QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(log_text(h).contains("Draft written: " + path));
    // The Drafts tab lists it at once.
    EXPECT_EQ(h.app->drafts_tab()->table()->rowCount(), 1);
    // The template path must work without a model, so the chat server has seen nothing.
    EXPECT_EQ(chat_requests(), 0u);
}

TEST_F(DraftingTest, DraftNeedsARowAndAskedBeforeAnEmptyProfile) {
    AppHarness h;
    // No results have been shown, so there is no current row and the request ends with a message.
    h.app->search_tab()->make_draft(false);
    EXPECT_EQ(h.state->last().title, "Select a grant");
    EXPECT_EQ(h.state->last().text, "Click a result row first.");

    show_results(h, Json::array({grant_row("!!!", "Funder")}));
    uitest::find<QLineEdit>(h.app.get(), "org_input")->clear();
    // The No answer has to stop the draft before a worker starts, which the check of
    // ai_draft_running below confirms.
    h.state->questions.push_back(false);
    h.app->search_tab()->make_draft(true);
    EXPECT_EQ(h.state->last().title, "Profile empty");
    EXPECT_EQ(h.state->last().text,
              "Your Organization Profile (Settings) is empty, so the draft will use [bracketed placeholders]. "
              "Continue anyway?");
    EXPECT_FALSE(h.app->search_tab()->ai_draft_running());

    // Yes goes on; a title of punctuation only gives the name part "grant".
    h.state->questions.push_back(true);
    h.app->search_tab()->make_draft(false);
    // No file answer was queued, and the scripted dialog treats an empty queue as a cancel. The
    // proposed name can still be read from what the dialog was given.
    EXPECT_TRUE(QFileInfo(h.state->last("save_file").text).fileName().startsWith("Draft_Template_grant_"));
    EXPECT_TRUE(json_array(uitest::saved_config(), "drafts").empty());  // the file dialog was cancelled
}

TEST_F(DraftingTest, NamePartKeepsLettersDigitsBlanksHyphensAndUnderscores) {
    // Each title is paired with the part expected in the file name. In the accented case the emoji
    // goes but the blanks on both sides stay, which leaves two in a row. In the last case the
    // first 40 characters are 39 x and a slash; the slash is then filtered out. Filtering before
    // cutting would have let the y in as the 40th character.
    const struct {
        QString title;
        QString part;
    } cases[] = {
        {"Food Pantry Equipment", "Food Pantry Equipment"},
        {"  A/B: c_d-e (2026)  ", "AB c_d-e 2026"},
        {"?!*", "grant"},
        {"", "grant"},
        {QString::fromUtf8("Caf\u00e9 \U0001F600 Ni\u00f1os"), QString::fromUtf8("Caf\u00e9  Ni\u00f1os")},
        // Cut at 40 characters before filtering.
        {QString(39, 'x') + "/yz", QString(39, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::_draft_name_part(c.title), c.part) << c.title.toStdString();
    // A name keeps its ending if that is .txt or .docx in any letter case; otherwise .docx is
    // appended. The last part of the name decides, so "a.txt.bak" becomes "a.txt.bak.docx"
    // although it contains .txt.
    EXPECT_EQ(ui::_draft_target("report"), "report.docx");
    EXPECT_EQ(ui::_draft_target("notes.TXT"), "notes.TXT");
    EXPECT_EQ(ui::_draft_target("a.DocX"), "a.DocX");
    EXPECT_EQ(ui::_draft_target("a.txt.bak"), "a.txt.bak.docx");
}

TEST_F(DraftingTest, ModelDraftRequestCarriesTheRightFunderDocument) {
    // The Grants.gov opportunity with a PDF attachment, its text long enough to be used.
    grants.route_fixture("POST", kFetch, "grantsgov/v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json");
    // Six lines of 61 characters each, 366 in all, with a phrase that appears nowhere else, so
    // that finding it in the prompt proves the PDF was downloaded and read.
    std::vector<std::string> lines;
    lines.reserve(6);
    for (int i = 0; i < 6; ++i)
        lines.push_back("AUTO FETCHED NOTICE line " + std::to_string(i) + " applicants must describe outcomes.");
    Reply pdf;
    pdf.body = testsupport::make_pdf({lines});
    pdf.content_type = "application/pdf";
    // The path ends in the attachment's id, which has to agree with the id in the opportunity
    // reply above, or the download would not reach this PDF.
    grants.route("GET", kDownload + "353418", pdf);
    const fs::path doc = out_dir / "funder form.txt";
    // Starts with its own marker phrase, which tells an attached file apart from a fetched one in
    // the prompt.
    write_file(doc, "ATTACHED FORM: Question 1 - describe your program in 250 words. Question 2 - budget.");

    enum class Doc { attached, auto_fetch, none };
    // The modes share the two servers, whose request lists keep growing, so every count below is
    // taken as a difference from the start of the pass.
    for (const Doc mode : {Doc::attached, Doc::auto_fetch, Doc::none}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const std::size_t before = model.request_count();
        const auto fetches = [&] {
            std::size_t n = 0;
            for (const auto& r : grants.requests()) n += r.path == kFetch ? 1 : 0;
            return n;
        };
        const std::size_t fetched_before = fetches();
        AppHarness h;
        // The id in the notes is what ties this row to the opportunity routed above.
        show_results(h,
                     Json::array({grant_row("Expanding Financial Literacy", "HHS-ACL", "id=361403; Opp #HHS-2026")}));
        // An attached file takes precedence over the automatic fetch, and the check box is
        // disabled to show it.
        if (mode == Doc::attached) {
            h.state->files.push_back(ui::qs_path(doc));
            h.app->search_tab()->_attach_funder_doc();
            EXPECT_FALSE(find<QCheckBox>(h, "autofetch_check")->isEnabled());
        }
        // With nothing attached and the automatic fetch switched off, no funder document is left
        // to match.
        if (mode == Doc::none) find<QCheckBox>(h, "autofetch_check")->setChecked(false);
        find<QLineEdit>(h, "funder_q_input")->setText("Describe sustainability.");
        // Rejecting the preview ends the draft without a save dialog, so this test needs no file
        // answers.
        uitest::ScopedModalRunner script([](QDialog& d) {
            d.reject();
            return static_cast<int>(QDialog::Rejected);
        });
        find<QPushButton>(h, "draft_ai_btn")->click();
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        // One draft is one model request, whichever document goes with it.
        ASSERT_EQ(model.request_count(), before + 1);
        const std::string prompt = testsupport::chat_prompt(model.last_request());
        const bool has_marker =
            prompt.find("=== FUNDER APPLICATION DOCUMENT (MATCH THIS EXACTLY) ===") != std::string::npos;
        // The heading must be missing when there is no document, not merely followed by nothing,
        // or the model would be told to match an empty text.
        EXPECT_EQ(has_marker, mode != Doc::none);
        // Each marker phrase may appear in its own mode and in no other, so the attached file and
        // the fetched notice never reach the model together.
        EXPECT_EQ(prompt.find("ATTACHED FORM") != std::string::npos, mode == Doc::attached);
        EXPECT_EQ(prompt.find("AUTO FETCHED NOTICE") != std::string::npos, mode == Doc::auto_fetch);
        EXPECT_NE(prompt.find("Describe sustainability."), std::string::npos);
        // The opportunity's own text is fetched in every case.
        EXPECT_NE(prompt.find("ABLE"), std::string::npos);
        const QString log = log_text(h);
        EXPECT_TRUE(log.contains("Preparing AI draft..."));
        // The attached mode has its own log line even though the automatic fetch is still ticked;
        // the two messages exclude each other.
        EXPECT_EQ(log.contains("Matching the funder's application document..."), mode == Doc::attached);
        EXPECT_EQ(log.contains("Auto-fetched the funder's RFP - matching it..."), mode == Doc::auto_fetch);
        // The type box was not touched, so Letter of Inquiry is the default. Its token limit
        // below, 2200, differs from the 4000 checked for a full proposal in the next test.
        EXPECT_TRUE(log.contains("Writing Letter of Inquiry with llama3.1:8b..."));
        const Json body = Json::parse(model.last_request().body);
        EXPECT_EQ(body["max_tokens"], 2200);
        // The details and the RFP come from one request for the opportunity.
        EXPECT_EQ(fetches() - fetched_before, 1u);
    }
}

TEST_F(DraftingTest, PendingGrantAndTypeLabelTheResult) {
    Reply slow;
    // The usual reply, held back for 700 ms so that the selection and the type can be changed
    // while the request is still running.
    slow.body = testsupport::fixture_text(kReplyFixture);
    slow.delay = std::chrono::milliseconds(700);
    model.route("POST", kChat, slow);
    AppHarness h;
    show_results(h, Json::array({grant_row("First Grant", "Funder One"), grant_row("Second Grant", "Funder Two")}));
    select(h, 0);
    // The labels are read before the selection moves, because the draft has to carry the grant
    // that was selected when it was started.
    const QString first_title = cell(h, h.app->search_tab()->results_table()->currentRow(), 3);
    const QString first_funder = cell(h, h.app->search_tab()->results_table()->currentRow(), 4);
    auto* type = find<QComboBox>(h, "draft_type_combo");
    type->setCurrentText("Full Proposal");
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen));
    h.state->files.push_back(out("labelled.docx"));
    // No to opening the draft, so the flow ends once the file is saved and recorded.
    h.state->questions.push_back(false);
    find<QPushButton>(h, "draft_ai_btn")->click();

    // The event loop has not run since the click, so these checks see the busy state before the
    // reply can be delivered.
    auto* ai_btn = find<QPushButton>(h, "draft_ai_btn");
    EXPECT_EQ(ai_btn->text(), "Writing...");
    EXPECT_FALSE(ai_btn->isEnabled());
    // The window is not shown in this test, so isVisible() would be false whatever the bar's
    // state. isVisibleTo() asks whether the bar would be visible if its tab were.
    EXPECT_TRUE(h.app->search_tab()->progress_bar()->isVisibleTo(h.app->search_tab()));
    // The user moves on while the model writes.
    select(h, 1);
    type->setCurrentText("Cover Email");
    // Selecting a row normally leaves the button usable. While a draft is running, neither a new
    // row nor a new type may enable it again.
    EXPECT_FALSE(ai_btn->isEnabled());
    ASSERT_TRUE(uitest::settle(h.app->workers()));

    EXPECT_EQ(ai_btn->text(), "Draft with AI");
    EXPECT_TRUE(ai_btn->isEnabled());
    EXPECT_FALSE(h.app->search_tab()->progress_bar()->isVisibleTo(h.app->search_tab()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].title, "AI draft - review before saving");
    EXPECT_EQ(seen[0].text, kReplyText);
    // 4000 is the limit for a full proposal. A request built from the type box as it stands now,
    // on "Cover Email", would not be the one asked for.
    EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 4000);
    EXPECT_TRUE(QFileInfo(h.state->last("save_file").text).fileName().startsWith("Draft_AI_" + first_title + "_"));

    // The saved record, like the file name, follows the grant and type from the time of the click,
    // not the present selection.
    const Json drafts = json_array(uitest::saved_config(), "drafts");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]["Title"], first_title.toStdString());
    EXPECT_EQ(drafts[0]["Funder"], first_funder.toStdString());
    EXPECT_EQ(drafts[0]["Type"], "Full Proposal");
    const std::string text = read_text_from_file((out_dir / "labelled.docx"));
    EXPECT_NE(text.find(first_funder.toStdString()), std::string::npos);
    // The second row is the current one by now, so its funder in the file would mean the selection
    // was read too late.
    EXPECT_EQ(text.find("Funder Two"), std::string::npos);
}

TEST_F(DraftingTest, CancelledSaveKeepsThePreviewAndTheEditsAreWritten) {
    AppHarness h;
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    std::vector<SeenDialog> seen;
    // Two Save clicks are allowed: the first meets the cancelled file dialog, the second gets a
    // name.
    uitest::ScopedModalRunner script(preview_runner(QString("Edited draft for [amount]."), &seen, 2));
    h.state->files = {QString(), out("report")};  // cancel, then a name without an extension
    h.state->questions.push_back(false);
    h.app->search_tab()->make_draft(true);
    ASSERT_TRUE(uitest::settle(h.app->workers()));

    // Entry 0 is the preview as it opened and entry 1 is the state after the cancelled save.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].name, "still_open");
    EXPECT_EQ(seen[1].text, "Edited draft for [amount].");
    // Each Save click asks for a file again; the cancelled answer is not remembered.
    EXPECT_EQ(h.state->count("save_file"), 2);
    const fs::path written = out_dir / "report.docx";
    ASSERT_TRUE(fs::exists(written));
    // The extension has to be added before writing, so no file may exist under the bare name.
    EXPECT_FALSE(fs::exists(out_dir / "report"));
    const std::string text = read_text_from_file(written);
    EXPECT_NE(text.find("Edited draft for [amount]."), std::string::npos);
    // The edited text replaces the model's reply. If both were in the file, the preview's changes
    // would have been added rather than used.
    EXPECT_EQ(text.find(kReplyText.toStdString()), std::string::npos);
    // The record must hold the name with the added extension, since the Drafts tab later opens the
    // file by this path.
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts")[0]["Path"], utf8_path(written));
}

TEST_F(DraftingTest, TextNamesStayTextAndClosingThePreviewDiscards) {
    AppHarness h;
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    {
        // The block ends this runner before the next one is installed, so the second draft is not
        // answered by the saving script.
        uitest::ScopedModalRunner script(preview_runner(std::nullopt, nullptr));
        h.state->files.push_back(out("notes.TXT"));
        h.state->questions.push_back(false);
        h.app->search_tab()->make_draft(true);
        ASSERT_TRUE(uitest::settle(h.app->workers()));
    }
    // The upper-case ending counts as a text name: no .docx is added, and the file can be read
    // back directly without a document reader.
    const fs::path notes = out_dir / "notes.TXT";
    ASSERT_TRUE(fs::exists(notes));
    const std::string text = read_file_text(notes);
    EXPECT_TRUE(text.starts_with("GRANT APPLICATION DRAFT (AI-generated)")) << text;
    EXPECT_NE(text.find(kReplyText.toStdString()), std::string::npos);
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts")[0]["Path"], utf8_path(notes));

    // Close: nothing is saved or recorded.
    {
        uitest::ScopedModalRunner script([](QDialog& d) {
            d.findChild<QPlainTextEdit*>("preview_text")->setPlainText("Copied as edited.");
            // The copy button is pressed after the edit, so the clipboard shows whether it takes
            // the box's present text or the model's original.
            d.findChild<QPushButton*>("preview_copy_btn")->click();
            d.findChild<QPushButton*>("preview_close_btn")->click();
            return d.result();
        });
        h.app->search_tab()->make_draft(true);
        ASSERT_TRUE(uitest::settle(h.app->workers()));
    }
    EXPECT_EQ(h.state->clipboard, "Copied as edited.");
    // Still the one record from the first half, and below still one save dialog: closing the
    // preview does not ask for a file.
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts").size(), 1u);
    EXPECT_EQ(h.state->count("save_file"), 1);
}

TEST_F(DraftingTest, WriteFailureKeepsThePreviewOpenAndRecordsNothing) {
    AppHarness h;
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen, 2));
    // The first folder does not exist, so that write fails; the second path lies in out_dir and
    // succeeds. Both are answers to the same preview.
    h.state->files = {out("no such folder/draft.docx"), out("second try.docx")};
    h.state->questions.push_back(false);
    h.app->search_tab()->make_draft(true);
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // Entry 0 is the save dialog and entry 1 the error that followed it, before the second save
    // dialog opens.
    const auto failed = h.state->shown[1];
    EXPECT_EQ(failed.kind, "critical");
    EXPECT_EQ(failed.title, "Draft failed");
    // The wording of the cause is left open; the check is that the box gives one.
    EXPECT_FALSE(failed.text.isEmpty());
    EXPECT_EQ(seen[1].name, "still_open");
    const Json drafts = json_array(uitest::saved_config(), "drafts");
    // One record for two attempts: recording must come after a successful write, or the failed
    // path would be listed as well.
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0]["Path"], utf8_path(out_dir / "second try.docx"));

    // A template that cannot be written: the same box, nothing recorded.
    h.state->files.push_back(out("missing/template.docx"));
    // The template path has no preview to return to, so the error box is the last thing shown and
    // the earlier record stays alone.
    h.app->search_tab()->make_draft(false);
    EXPECT_EQ(h.state->last().title, "Draft failed");
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts").size(), 1u);
}

TEST_F(DraftingTest, ModelFailuresReachTheUserUnchanged) {
    // A recorded provider reply, the HTTP status it is sent with, and the exact message the user
    // should read.
    struct Case {
        std::string fixture;
        int status;
        QString message;
    };
    const std::vector<Case> cases = {
        {"openai/issue-401-invalid-api-key.json", 401, "Ollama rejected the API key (401). Check it in Settings."},
        {"ollama/qimen-v1-chat-404-model-not-found.json", 404,
         "Ollama has no model 'llama3.1:8b' (404). Pick or type a valid model name in Settings."},
        {"openai/issue-429-rate-limit-requests-per-min-2023-reformatted.json", 429,
         "Rate limited by Ollama (429). Try again shortly."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Replaces the reply for the chat path on each pass, so the cases must run one after
        // another with the workers settled in between.
        model.route_fixture("POST", kChat, c.fixture, c.status);
        AppHarness h;
        show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
        h.app->search_tab()->make_draft(true);
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        const auto box = h.state->last();
        // The error has to be the last thing shown: no preview and no save dialog may follow a
        // failed request.
        EXPECT_EQ(box.kind, "critical");
        EXPECT_EQ(box.title, "AI draft failed");
        // The same sentence appears in the box and, with a prefix, in the activity log, so a
        // reworded message has to change in one place.
        EXPECT_EQ(box.text, c.message);
        EXPECT_TRUE(log_text(h).contains("AI draft failed: " + c.message));
        // Label and enabled state must both come back after a failure, or no further draft could
        // be started from the button.
        EXPECT_EQ(find<QPushButton>(h, "draft_ai_btn")->text(), "Draft with AI");
        EXPECT_TRUE(find<QPushButton>(h, "draft_ai_btn")->isEnabled());
        EXPECT_TRUE(json_array(uitest::saved_config(), "drafts").empty());
    }
    // An unreachable model server.
    Json doc = uitest::saved_config();
    // A port that refuses connections gives a network failure instead of an HTTP status. The
    // document is saved before the new harness is built, so the window starts with this address.
    doc["service_hosts"]["ollama_office"] = "http://127.0.0.1:" + std::to_string(testsupport::refused_port()) + "/v1";
    save_config(doc);
    AppHarness h;
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    h.app->search_tab()->make_draft(true);
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "AI draft failed");
    // The port differs from run to run, so the comparison stops just before it.
    EXPECT_TRUE(h.state->last().text.startsWith("Network error contacting Ollama at http://127.0.0.1:"));
}

TEST_F(DraftingTest, MissingKeyShowsTheProviderBoxAndStartsNothing) {
    Json doc = uitest::saved_config();
    // Changes the provider to one with no key available; the window built next reads this setting.
    doc["provider"] = "openai";
    save_config(doc);
    AppHarness h;
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    h.app->search_tab()->make_draft(true);
    EXPECT_EQ(h.state->last().title, "Choose an AI provider");
    EXPECT_EQ(h.state->last().text, QString::fromUtf8("To use AI drafting (or use \u201cDraft (Template)\u201d for an "
                                                      "offline draft), pick an AI provider in Settings."));
    // The same check guards each of the three model features, but the message names the feature
    // that was asked for.
    h.app->search_tab()->_compliance_check();
    EXPECT_EQ(h.state->last().text, "To use the compliance check, pick an AI provider in Settings.");
    h.app->dashboard_tab()->review_draft_file();
    EXPECT_EQ(h.state->last().text, "To use AI review, pick an AI provider in Settings.");
    // The provider is checked before a file is asked for, so the user does not choose a draft for
    // a check that cannot run.
    EXPECT_EQ(h.state->count("open_file"), 0);
    // Counts requests of every kind: the missing key must be noticed without contacting the
    // server.
    EXPECT_EQ(model.request_count(), 0u);
}

TEST_F(DraftingTest, SecondClickWhileWritingStartsNothing) {
    Reply slow;
    slow.body = testsupport::fixture_text(kReplyFixture);
    // Long enough for both further attempts to arrive while the first request is still open.
    slow.delay = std::chrono::milliseconds(600);
    model.route("POST", kChat, slow);
    AppHarness h;
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    auto* ai_btn = find<QPushButton>(h, "draft_ai_btn");
    ai_btn->click();
    // Qt ignores click() on a disabled button, so this covers the button's state. The direct call
    // that follows goes past the button and covers the guard inside make_draft.
    ai_btn->click();
    h.app->search_tab()->make_draft(true);
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(chat_requests(), 1u);
    // The refused attempts must return before logging, so the line appears once.
    EXPECT_EQ(log_text(h).count("Preparing AI draft..."), 1);
}

TEST_F(DraftingTest, ClosingDuringAStalledDraftReturnsWithoutWriting) {
    Reply stall;
    // The server takes the request and leaves it unanswered, so the worker can end only by being
    // cancelled.
    stall.stall = true;
    model.route("POST", kChat, stall);
    AppHarness h;
    h.app->show();
    show_results(h, Json::array({grant_row("Pantry Cooler", "Community Fund")}));
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen));
    // With an answer waiting, a preview that opened by mistake would get as far as writing this
    // file, and the checks below would see it.
    h.state->files.push_back(out("never.docx"));
    h.app->search_tab()->make_draft(true);
    // Closing before the request has arrived would test a worker that had not started waiting, so
    // the test first sees the request on the server.
    ASSERT_TRUE(uitest::wait_until([&] { return chat_requests() == 1; }, 20000));

    QElapsedTimer timer;
    timer.start();
    h.app->close();
    // The window waits briefly for its workers; a hang here would be a fault.
    EXPECT_LT(timer.elapsed(), 10000);
    // Nothing arrives later: the cancelled worker ends, and whatever it
    // posted is delivered before the checks.
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // A cancelled draft is not a failed one: it gives no preview, no error box and no save dialog.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(h.state->count("critical"), 0);
    EXPECT_EQ(h.state->count("save_file"), 0);
    EXPECT_FALSE(fs::exists(out_dir / "never.docx"));
    EXPECT_TRUE(json_array(uitest::saved_config(), "drafts").empty());
    model.stop();
}

TEST_F(DraftingTest, DraftsTabListsRecordsOpensAndRemoves) {
    const fs::path kept = out_dir / "agent draft.docx";
    write_file(kept, "x");
    const fs::path gone = out_dir / "deleted.txt";
    Json doc = uitest::saved_config();
    // Three shapes of record: a complete one, one without date and funder but with an additional
    // key, and one with nothing but a date. The tab has to list all of them, in stored order.
    doc["drafts"] = Json::array(
        {{{"Date", "2026-03-05 14:07"},
          {"Type", "Letter of Inquiry"},
          {"Title", "Agent pick"},
          {"Funder", "F1"},
          {"Path", utf8_path(kept)}},
         // An agent-style record: its own key order, an extra key, a missing field.
         {{"Path", utf8_path(gone)}, {"Title", "Gone draft"}, {"Type", "Full Proposal"}, {"_reason", "fit"}},
         {{"Date", "2026-03-06 09:00"}}});
    // Saved before the window is built, so the tab shows these records from the start rather than
    // after a change.
    save_config(doc);
    AppHarness h;
    auto* tab = h.app->drafts_tab();
    auto* table = tab->table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Date");
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "Path");
    EXPECT_EQ(table->item(0, 2)->text(), "Agent pick");
    // A missing field shows as an empty cell, so the item still exists and its text can be read.
    EXPECT_EQ(table->item(1, 0)->text(), "");
    EXPECT_EQ(table->item(1, 1)->text(), "Full Proposal");
    EXPECT_EQ(table->item(1, 4)->text(), ui::qs_path(gone));
    // _open_draft is given a table row that is used as the record's position. Sorting by column
    // would break that match and could open or remove the wrong draft.
    EXPECT_FALSE(table->isSortingEnabled());

    tab->_open_draft(0);
    ASSERT_EQ(h.state->opened_files.size(), 1u);
    EXPECT_EQ(h.state->opened_files[0], ui::qs_path(kept));
    // The file of record 1 was never written, so the path is reported instead of being passed to
    // the system.
    tab->_open_draft(1);
    EXPECT_EQ(h.state->last().kind, "warning");
    EXPECT_EQ(h.state->last().title, "Missing file");
    EXPECT_EQ(h.state->last().text, "That draft file no longer exists at:\n" + ui::qs_path(gone));
    // Positions outside the list are ignored without a message. The count below is still 1, from
    // the warning above.
    tab->_open_draft(7);
    tab->_open_draft(-1);
    EXPECT_EQ(h.state->shown.size(), 1u);

    // Clears the current cell, so the removal has no row to work on.
    table->setCurrentCell(-1, -1);
    tab->_remove_draft();
    EXPECT_EQ(h.state->last().title, "Remove draft");
    EXPECT_EQ(h.state->last().text, "Select a draft row first.");

    // No is the default; Yes removes the record and keeps the file.
    table->setCurrentCell(0, 0);
    // No answer is queued for the question, so it falls to the default and the list stays at
    // three.
    tab->_remove_draft();
    EXPECT_EQ(h.state->last().text,
              QString::fromUtf8("Remove \u201cAgent pick\u201d from the list?\n\n(The saved file on your computer is "
                                "not deleted.)"));
    EXPECT_FALSE(h.state->last().default_yes);
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts").size(), 3u);
    h.state->questions.push_back(true);
    table->setCurrentCell(0, 0);
    tab->_remove_draft();
    // Removal takes the record out of the saved document, not just out of the table; the draft
    // file itself is checked next.
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts").size(), 2u);
    EXPECT_TRUE(fs::exists(kept));
    ASSERT_EQ(table->rowCount(), 2);
    // The later records move up by one, so row 0 is now the former second record.
    EXPECT_EQ(table->item(0, 2)->text(), "Gone draft");
    // A record with neither title nor path is named "this draft".
    table->setCurrentCell(1, 0);
    // Row 1 is now the record that holds only a date, so the question has no title or file name to
    // quote.
    tab->_remove_draft();
    EXPECT_TRUE(h.state->last().text.contains(QString::fromUtf8("\u201cthis draft\u201d")));
}

TEST_F(DraftingTest, FunderDocumentFromAFile) {
    AppHarness h;
    auto* tab = h.app->search_tab();
    auto* caption = find<QLineEdit>(h, "match_doc_input");
    auto* autofetch = find<QCheckBox>(h, "autofetch_check");
    const fs::path short_doc = out_dir / "short.txt";
    const fs::path long_doc = out_dir / "rfp.txt";
    // 42 characters on disk but 39 once the blanks and the line break around them are trimmed, one
    // short of the 40 accepted further down. A length check before trimming would let it through.
    write_file(short_doc, "  " + std::string(39, 'a') + "\n");
    write_file(long_doc, std::string(1234, 'b'));
    const fs::path broken = out_dir / "broken.docx";
    // The ending promises a .docx, but the content is no ZIP archive, so reading it fails rather
    // than giving an empty text.
    write_file(broken, "not a zip");

    h.state->files.push_back(ui::qs_path(short_doc));
    tab->_attach_funder_doc();
    EXPECT_EQ(h.state->last().title, "No text found");
    EXPECT_TRUE(tab->funder_doc_text().isEmpty());

    h.state->files.push_back(ui::qs_path(broken));
    tab->_attach_funder_doc();
    EXPECT_EQ(h.state->last().kind, "warning");
    EXPECT_EQ(h.state->last().title, "Could not read file");
    // The fixed opening and the closing advice are checked; the reader's own reason stands between
    // them and is left open.
    EXPECT_TRUE(h.state->last().text.startsWith("Couldn't read that document:\n"));
    EXPECT_TRUE(h.state->last().text.endsWith(
        "\n\nPDF, DOCX and TXT are supported. If it's a scanned PDF (image only), export or copy its text first."));

    // Rewritten with exactly 40 characters, the shortest text that is accepted; it is attached
    // after the long one.
    write_file(short_doc, std::string(40, 'a'));
    h.state->files.push_back(ui::qs_path(long_doc));
    tab->_attach_funder_doc();
    // Attaching stores the text at once, and the count in the caption and the log is written with
    // a thousands separator.
    EXPECT_EQ(tab->funder_doc_text().size(), 1234);
    EXPECT_EQ(caption->text(), "rfp.txt  (1,234 chars) - AI will match this");
    EXPECT_FALSE(autofetch->isEnabled());
    // Disabled but still ticked: the user's choice is kept, so it applies again once the document
    // is cleared.
    EXPECT_TRUE(autofetch->isChecked());
    EXPECT_TRUE(log_text(h).contains(
        "Attached funder document: rfp.txt (1,234 chars). AI drafts will now follow its structure and questions."));
    h.state->files.push_back(ui::qs_path(short_doc));
    tab->_attach_funder_doc();
    // A second document replaces the first. Appending would give 1234 + 40 characters here.
    EXPECT_EQ(tab->funder_doc_text().size(), 40);

    // Clearing undoes the three effects of attaching: the stored text, the caption and the
    // disabled check box.
    find<QPushButton>(h, "clear_doc_btn")->click();
    EXPECT_TRUE(tab->funder_doc_text().isEmpty());
    EXPECT_TRUE(caption->text().isEmpty());
    EXPECT_TRUE(autofetch->isEnabled());
    EXPECT_TRUE(log_text(h).contains("Cleared the attached funder document; AI uses the standard outline."));
}

TEST_F(DraftingTest, FunderDocumentFromTheWeb) {
    // Builds a page whose visible text has an exact length. The sentence has 43 characters, so
    // five repetitions give 215, which are then cut to 199 or 200.
    const auto page = [](std::size_t chars) {
        std::string text;
        while (text.size() < chars) text += "Eligibility and narrative questions apply. ";
        text.resize(chars);
        // A blank at the cut would be lost to trimming and make the text one character shorter
        // than asked for, so it becomes a full stop.
        if (text.back() == ' ') text.back() = '.';
        Reply r;
        r.body = "<html><body><p>" + text + "</p></body></html>";
        r.content_type = "text/html";
        return r;
    };
    // The two pages stand on either side of the limit: 199 characters are refused and 200
    // accepted.
    grants.route("GET", "/short", page(199));
    grants.route("GET", "/long", page(200));
    AppHarness h;
    auto* tab = h.app->search_tab();
    auto* caption = find<QLineEdit>(h, "match_doc_input");
    auto* url_btn = find<QPushButton>(h, "match_url_btn");
    const QString base = QString::fromStdString(grants.base_url());

    // A file attached earlier survives a failed fetch, and its caption returns.
    const fs::path doc = out_dir / "form.txt";
    write_file(doc, std::string(300, 'c'));
    h.state->files.push_back(ui::qs_path(doc));
    tab->_attach_funder_doc();
    // Kept for comparison, because the fetch overwrites the caption with a progress text and has
    // to put this back if it fails.
    const QString file_caption = caption->text();

    // The blanks around the address must be trimmed; the progress caption below shows the address
    // without them.
    h.state->texts.push_back("  " + base + "/short  ");
    tab->_attach_funder_url();
    EXPECT_EQ(h.state->last("text").title, "Fetch funder RFP from URL");
    EXPECT_EQ(
        h.state->last("text").text,
        "Paste a link to the funder's RFP / application / guidelines\n(a direct PDF or DOCX link, or a web page):");
    EXPECT_EQ(caption->text(), "Fetching " + base + QString::fromUtf8("/short \u2026"));
    EXPECT_FALSE(url_btn->isEnabled());
    tab->_attach_funder_url();  // ignored while fetching
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // The second call returned before asking for an address, so one prompt was shown, not two.
    EXPECT_EQ(h.state->count("text"), 1);
    EXPECT_TRUE(url_btn->isEnabled());
    EXPECT_EQ(h.state->last().title, "No RFP text found");
    EXPECT_TRUE(h.state->last().text.startsWith(QString::fromUtf8(
        "Couldn't get readable RFP text from that link. If it's a login-only portal or a scanned PDF, download the "
        "file and use \u2018Match funder application\u2026\u2019 instead.\n\nDetails: ")));
    // The failed fetch leaves the 300 characters of the attached file in place, so drafts still
    // follow it.
    EXPECT_EQ(tab->funder_doc_text().size(), 300);
    EXPECT_EQ(caption->text(), file_caption);

    h.state->texts.push_back(base + "/long");
    tab->_attach_funder_url();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // A fetch that succeeds replaces the attached file's text, and the caption now names the web
    // as the source.
    EXPECT_EQ(tab->funder_doc_text().size(), 200);
    EXPECT_EQ(caption->text(), "RFP from web (200 chars) - AI will match this");
    EXPECT_FALSE(find<QCheckBox>(h, "autofetch_check")->isEnabled());
    EXPECT_TRUE(log_text(h).contains("Fetched the funder's RFP from the web (200 chars); AI drafts will match it."));

    // Cancel and blank answers start nothing.
    const std::size_t before = grants.request_count();
    // No value stands for a cancelled prompt and the blank string below for an empty answer;
    // neither may reach the server or leave the button disabled.
    h.state->texts.push_back(std::nullopt);
    tab->_attach_funder_url();
    h.state->texts.push_back(QString("   "));
    tab->_attach_funder_url();
    EXPECT_EQ(grants.request_count(), before);
    EXPECT_TRUE(url_btn->isEnabled());

    // A failed fetch with nothing attached empties the caption.
    find<QPushButton>(h, "clear_doc_btn")->click();
    // No reply is registered for this path. The document was cleared just before, so there is no
    // earlier caption to return to.
    h.state->texts.push_back(base + "/nothing-here");
    tab->_attach_funder_url();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "No RFP text found");
    EXPECT_TRUE(caption->text().isEmpty());
    EXPECT_TRUE(tab->funder_doc_text().isEmpty());
}

TEST_F(DraftingTest, ComplianceCheckSendsTheDraftAndTheRequirements) {
    const fs::path draft = out_dir / "my draft.txt";
    write_file(draft, "Our pantry serves 400 families each week.");
    AppHarness h;
    auto* tab = h.app->search_tab();
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen));

    // The requirements come from the first source that has any: the typed questions, then the
    // selected row, then a sentence saying that none were given. The first case has both a
    // question and a row, and the question wins.
    struct Case {
        QString questions;
        bool row;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"  Budget under $50k.  ", true, "Budget under $50k."},
        {"", true, "Funder: Community Fund. Opportunity: Pantry Cooler. id=1; Opp #X"},
        {"", false, "(No explicit requirements were provided"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.questions.toStdString());
        // An empty result list also removes the row selected in the pass before, which the last
        // case depends on.
        tab->_on_results(c.row ? Json::array({grant_row("Pantry Cooler", "Community Fund", "id=1; Opp #X")})
                               : Json::array());
        if (c.row) select(h, 0);
        find<QLineEdit>(h, "funder_q_input")->setText(c.questions);
        h.state->files.push_back(ui::qs_path(draft));
        find<QPushButton>(h, "compliance_btn")->click();
        EXPECT_EQ(h.state->last("open_file").title, "Choose a draft to check");
        // The wait cursor and the status text are set before the click returns, while the request
        // runs in a worker.
        EXPECT_EQ(QGuiApplication::overrideCursor() != nullptr, true);
        EXPECT_EQ(h.app->status_bar()->currentMessage(),
                  QString::fromUtf8("\u23f3  Checking the draft against requirements\u2026"));
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        // The override cursor belongs to the whole application, so one that is not taken back
        // would outlast this check.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(h.app->status_bar()->currentMessage().isEmpty());
        const std::string prompt = testsupport::chat_prompt(model.last_request());
        // The expected text must follow the heading's line break directly, which also proves that
        // the blanks around the typed question were trimmed.
        EXPECT_NE(prompt.find("=== FUNDER REQUIREMENTS ===\n" + c.expected), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("Our pantry serves 400 families each week."), std::string::npos);
        EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 1800);
        ASSERT_FALSE(seen.empty());
        // The list grows by one dialog on each pass, so the newest entry is the one to compare.
        EXPECT_EQ(seen.back().name, "textDialog");
        EXPECT_EQ(seen.back().title, "Compliance check");
        EXPECT_EQ(seen.back().text, kReplyText);
        // The runner pressed the text window's copy button. The clipboard is emptied afterwards so
        // that the next pass cannot succeed on an old value.
        EXPECT_EQ(h.state->clipboard, kReplyText);
        h.state->clipboard.clear();
    }
    EXPECT_TRUE(log_text(h).contains("Checking the draft against requirements with llama3.1:8b..."));

    // From the Drafts tab too; an unreadable file stops with an error box.
    h.state->files.push_back(out("missing.docx"));
    // This button leads to the same check. The file is read before the model is asked, so the
    // error comes without waiting for a worker.
    find<QPushButton>(h, "drafts_compliance_btn")->click();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Could not read file");

    // A model failure is titled after the action.
    model.route_fixture("POST", kChat, "openai/issue-401-invalid-api-key.json", 401);
    h.state->files.push_back(ui::qs_path(draft));
    tab->_compliance_check();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "Compliance check failed");
    EXPECT_EQ(h.state->last().text, "Ollama rejected the API key (401). Check it in Settings.");
    // The cursor has to be restored on the failure path as well as after a reply.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DraftingTest, OneTextRequestAtATime) {
    Reply slow;
    slow.body = testsupport::fixture_text(kReplyFixture);
    slow.delay = std::chrono::milliseconds(600);
    model.route("POST", kChat, slow);
    AppHarness h;
    // The arguments after the prompt are the window title, the token limit and the label for the
    // log.
    h.app->_run_ai_text("system", "first", "Approach strategy", 1400, "Building a funder approach strategy");
    // Dropped, not queued: after everything has settled there is one request, and it carries the
    // first prompt.
    h.app->_run_ai_text("system", "second", "Progress report", 1800);
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    ASSERT_EQ(chat_requests(), 1u);
    EXPECT_EQ(testsupport::chat_prompt(model.last_request()), "first");
    EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 1400);
    EXPECT_TRUE(log_text(h).contains("Building a funder approach strategy with llama3.1:8b..."));
    // Without a log label the title names the work.
    h.app->_run_ai_text("system", "third", "Progress report");
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(log_text(h).contains("Progress report with llama3.1:8b..."));
    // 1500 is the token limit when the caller gives none. The request also shows that the block on
    // a second call ends with the first.
    EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 1500);
}

TEST_F(DraftingTest, ReviewOfADraftFile) {
    const fs::path draft = out_dir / "old draft.txt";
    write_file(draft, "A draft that needs work.");
    const fs::path blank = out_dir / "blank.txt";
    // Whitespace alone counts as an empty file, so it is refused although the file has bytes in
    // it.
    write_file(blank, "  \n\n ");
    AppHarness h;
    std::vector<bool> busy;
    // Records each change of the busy state in order, which shows both that it starts and that it
    // ends.
    QObject::connect(h.app->dashboard_tab(), &ui::DashboardTab::review_busy_changed,
                     [&busy](bool b) { busy.push_back(b); });

    h.state->files.push_back(out("nope.docx"));
    h.app->dashboard_tab()->review_draft_file();
    EXPECT_EQ(h.state->last().title, "Could not read file");
    h.state->files.push_back(ui::qs_path(blank));
    h.app->dashboard_tab()->review_draft_file();
    EXPECT_EQ(h.state->last().title, "Empty");
    EXPECT_EQ(h.state->last().text, "That file has no readable text.");
    // Neither an unreadable nor a blank file may announce work, since no request was started for
    // it.
    EXPECT_TRUE(busy.empty());

    // Saved as .docx (appended), opened at once, not recorded.
    h.state->files = {ui::qs_path(draft), out("review")};
    h.app->dashboard_tab()->review_draft_file();
    EXPECT_EQ(h.state->last("open_file").title, "Choose a draft to improve");
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // One pair for one review: a repeated or missing signal would show here as a different list.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_NE(testsupport::chat_prompt(model.last_request()).find("A draft that needs work."), std::string::npos);
    EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 3000);
    const auto save = h.state->last("save_file");
    EXPECT_EQ(save.title, "Save review + rewrite");
    // The proposed name is checked up to its fixed prefix; what follows is not pinned.
    EXPECT_TRUE(QFileInfo(save.text).fileName().startsWith("Draft_review_"));
    const fs::path review = out_dir / "review.docx";
    ASSERT_TRUE(fs::exists(review));
    const std::string text = read_text_from_file(review);
    EXPECT_NE(text.find("(review)"), std::string::npos);
    EXPECT_NE(text.find("AI critique & strengthened draft"), std::string::npos);
    EXPECT_EQ(h.state->last().title, "Review saved");
    EXPECT_EQ(h.state->last().text, "Saved to:\n" + out("review.docx"));
    ASSERT_EQ(h.state->opened_files.size(), 1u);
    // A review is not an application draft, so the saved list stays empty although a file was
    // written.
    EXPECT_TRUE(json_array(uitest::saved_config(), "drafts").empty());
    EXPECT_TRUE(log_text(h).contains("Asking llama3.1:8b to review the draft..."));

    // Cancelling the save discards; a failed save says so.
    h.state->files = {ui::qs_path(draft), QString()};
    h.app->dashboard_tab()->review_draft_file();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // Nothing is shown after the cancelled save dialog, neither an error nor a "saved" message.
    EXPECT_EQ(h.state->last().kind, "save_file");
    // One answer for the draft to open and one for the save; the folder in the second does not
    // exist, so the write fails after the model has answered.
    h.state->files = {ui::qs_path(draft), out("no folder/r.txt")};
    h.app->dashboard_tab()->review_draft_file();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "Save failed");

    // A model failure.
    model.route_fixture("POST", kChat, "openai/issue-429-rate-limit-requests-per-min-2023-reformatted.json", 429);
    // One answer is enough, because a failed request never reaches the save dialog.
    h.state->files = {ui::qs_path(draft)};
    h.app->dashboard_tab()->review_draft_file();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "AI review failed");
    EXPECT_EQ(h.state->last().text, "Rate limited by Ollama (429). Try again shortly.");
    // The busy state ends after a failure too.
    EXPECT_EQ(busy.back(), false);
}

TEST_F(DraftingTest, ExplainFitShowsTheAnalysisUnderTheGrantsTitle) {
    AppHarness h;
    // 78 characters, long enough to be cut in the log at 50 (ending "Cold St") and in the window
    // title at 60 (ending "Storage Expa"), so the two limits can be told apart.
    const std::string long_title = "Community Food Security Infrastructure and Cold Storage Expansion Program 2026";
    show_results(h, Json::array({grant_row(long_title, "USDA", "id=9; Opp #A")}));
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen));
    auto* btn = find<QPushButton>(h, "explain_fit_btn");
    ASSERT_TRUE(btn->isEnabled());
    btn->click();
    EXPECT_EQ(btn->text(), "Analyzing...");
    EXPECT_FALSE(btn->isEnabled());
    // The disabled button swallows this click; the direct call that follows tests the guard in the
    // method itself.
    btn->click();
    h.app->search_tab()->_explain_fit();  // ignored while it runs
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(chat_requests(), 1u);
    EXPECT_EQ(btn->text(), QString::fromUtf8("\u2728 Explain fit"));
    EXPECT_TRUE(btn->isEnabled());
    EXPECT_TRUE(log_text(h).contains("Analyzing fit: " + QString::fromStdString(long_title.substr(0, 50)) + "..."));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title,
              QString::fromUtf8("Fit analysis \u2014 ") + QString::fromStdString(long_title.substr(0, 60)));
    EXPECT_EQ(seen[0].text, kReplyText);
    EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 500);
    // The shortening is for display alone; the model gets the title in full.
    EXPECT_NE(testsupport::chat_prompt(model.last_request()).find(long_title), std::string::npos);

    model.route_fixture("POST", kChat, "openai/issue-429-rate-limit-requests-per-min-2023-reformatted.json", 429);
    btn->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "Fit analysis failed");
    EXPECT_EQ(h.state->last().text, "Rate limited by Ollama (429). Try again shortly.");
    EXPECT_TRUE(btn->isEnabled());
}

TEST_F(DraftingTest, ExplainFitTellsTheModelAndTheUserTheRecordAtThisLevel) {
    AppHarness h;
    // Six decided federal asks at every level: enough history to speak of.
    Json history = Json::array();
    for (int i = 0; i < 24; ++i) {
        // Every third entry is awarded, which gives 8 awards and 16 refusals over the 24 entries.
        Json e{{"Title", "Past " + std::to_string(i)}, {"Funder", "Agency"}, {"Stage", i % 3 ? "Declined" : "Awarded"}};
        // The estimate cycles through 10, 35, 60 and 85, six entries each. As 3 and 4 share no
        // factor, every level gets the same mix of 2 awards and 4 refusals.
        e[std::string(ESTIMATE_KEY)] =
            Json{{"win", 10 + 25 * (i % 4)}, {"source", "Grants.gov"}, {"date", "2026-01-05"}};
        history.push_back(std::move(e));
    }
    // The history goes in before the results are shown and explained, so that it is there when the
    // row is judged.
    h.app->document().set_records(Section::pipeline, history);
    show_results(h, Json::array({grant_row("Cold Storage", "USDA", "food")}));
    // Takes the estimate from the table, such as "35%" without its sign, so the test does not
    // repeat how the estimate is worked out.
    const int win = cell(h, 0, 0).remove('%').toInt();
    // The expected sentence is built by the program's own functions from the same history. The
    // test thus checks that the text reaches the model and the user, not the arithmetic behind it.
    const Calibration odds = calibrate(history, local_today());
    const std::string record = record_at_level_text(odds, win, "Grants.gov");
    // Guards the checks below: a sentence without "calibrated" would mean the history was not
    // enough to say anything.
    ASSERT_NE(record.find("calibrated"), std::string::npos) << record;
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen));
    find<QPushButton>(h, "explain_fit_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    const std::string prompt = testsupport::chat_prompt(model.last_request());
    // The prompt uses the wording that starts from "Our", while the dialog shows the default one,
    // so the two texts are built separately.
    EXPECT_NE(prompt.find("Win estimate: " + std::to_string(win) + "%. " +
                          record_at_level_text(odds, win, "Grants.gov", "Our")),
              std::string::npos)
        << prompt;
    EXPECT_NE(prompt.find("(4) what our record at this level says about the odds."), std::string::npos);
    ASSERT_EQ(seen.size(), 1u);
    // The record is added below the model's reply by the program, so the user sees it even if the
    // model leaves it out.
    EXPECT_EQ(seen[0].text, kReplyText + "\n\n" + ui::qs(record));
}

TEST_F(DraftingTest, AnswerAFunderQuestionFromEitherTab) {
    AppHarness h;
    std::vector<SeenDialog> seen;
    uitest::ScopedModalRunner script(preview_runner(std::nullopt, &seen));
    auto* search_btn = find<QPushButton>(h, "answer_question_btn");
    const QString label =
        "Paste the funder's application question. The AI answers it using your\n"
        "Organization Knowledge Base (Settings) and, if a result row is selected,\n"
        "that funder's context.";

    // No row selected: no grant context, from the Drafts tab's button.
    h.state->texts.push_back(QString("How will you measure success?"));
    find<QPushButton>(h, "drafts_answer_btn")->click();
    EXPECT_EQ(h.state->last("multiline").title, "Answer a funder question");
    EXPECT_EQ(h.state->last("multiline").text, label);
    // The question was started from the Drafts tab, yet the Search tab's button shows the busy
    // state, as both lead to the same work.
    EXPECT_EQ(search_btn->text(), "Answering...");
    EXPECT_FALSE(search_btn->isEnabled());
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(search_btn->text(), QString::fromUtf8("\u2753  Answer a funder question with AI"));
    EXPECT_TRUE(search_btn->isEnabled());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "AI answer  (review & verify before submitting)");
    EXPECT_EQ(seen[0].text, kReplyText);
    // Kept so that it can be compared, further down, with the prompt sent when a row is selected.
    const std::string no_row = testsupport::chat_prompt(model.last_request());
    EXPECT_NE(no_row.find("How will you measure success?"), std::string::npos);
    EXPECT_EQ(Json::parse(model.last_request().body)["max_tokens"], 1200);
    EXPECT_TRUE(log_text(h).contains("Answering a funder question with AI..."));

    // With a row: that funder's context is sent.
    show_results(h, Json::array({grant_row("Pantry Cooler", "Zephyr Community Fund")}));
    h.state->texts.push_back(QString("Describe your organization."));
    search_btn->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_NE(testsupport::chat_prompt(model.last_request()).find("Zephyr Community Fund"), std::string::npos);
    // The funder's name is missing from the earlier prompt, so it comes from the selected row and
    // not from the profile or the fixed text.
    EXPECT_EQ(no_row.find("Zephyr Community Fund"), std::string::npos);

    // Cancel or a blank question starts nothing.
    const std::size_t before = chat_requests();
    h.state->texts.push_back(std::nullopt);
    search_btn->click();
    // Blanks and a line break count as no question, the same as cancelling.
    h.state->texts.push_back(QString(" \n "));
    search_btn->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // The count is read after the workers have settled, so a request started by mistake would have
    // arrived by now.
    EXPECT_EQ(chat_requests(), before);

    model.route_fixture("POST", kChat, "openai/issue-401-invalid-api-key.json", 401);
    h.state->texts.push_back(QString("Why you?"));
    search_btn->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "Answer failed");
    EXPECT_EQ(h.state->last().text, "Ollama rejected the API key (401). Check it in Settings.");
    // A failed answer has to leave the button ready for another try.
    EXPECT_TRUE(search_btn->isEnabled());
}

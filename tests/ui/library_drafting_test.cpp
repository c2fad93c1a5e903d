// The passage library in drafting: model drafts carry the approved
// passages in their prompt (against the loopback model), template drafts
// fill their sections from them, and the preview inserts a passage at the
// cursor from a picker searched as the user types, and saves a selection as
// a new one.
#include "core/documents/document_text.h"
#include "core/library/library.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "drafting_support.h"
#include "loopback_server.h"
#include "passage_maker.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/dialogs/draft_preview_dialog.h"
#include "ui/dialogs/library_picker_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui_support.h"
#include "ui_test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
namespace fs = std::filesystem;
using testsupport::passage;

namespace {

// Path of the model's chat endpoint. SetUp gives it one canned reply, so what varies between these
// tests is the prompt sent to it and what is done with the preview afterwards.
const std::string kChat = "/v1/chat/completions";

// Every test starts from three passages written to the library file and a config that points at
// the two loopback servers. The app harness is built inside the test body, after SetUp, so the app
// finds both already in place.
class LibraryDraftingTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        save_config(testsupport::drafting_document(model.base_url(), grants.base_url()));
        model.route_fixture("POST", kChat, "openai/pai-chat-success-gpt-4o-mini.json");
        // The handle is local to SetUp, so it is let go before a test builds the app on the same
        // library file.
        auto library = Library::open(LIBRARY_PATH());
        // All three passages contain "pantry", so that word alone cannot tell them apart.
        // Approval, section kind or a rarer word such as "opened" must do it, which is what the
        // filters and searches below rely on.
        library->add(
            passage("Pantry need", SectionKind::need, "APPROVED NEED: pantry visits in Fresno doubled.", true));
        library->add(
            passage("Pantry history", SectionKind::history, "APPROVED HISTORY: the pantry opened in a church.", true));
        // The text starts with UNAPPROVED so that one word proves its absence from a draft. The
        // reverse check needs more than "APPROVED", since that is also part of "UNAPPROVED"; hence
        // the searches for "APPROVED NEED" and "APPROVED HISTORY".
        library->add(passage("Pantry draft", SectionKind::need, "UNAPPROVED: pantry numbers to check.", false));
    }
    // Takes this test's secret store out again, so that it does not carry over into the next test.
    void TearDown() override { set_secret_store(nullptr); }

    // Hands the search tab one result as if a search had just finished, with no request sent. Its
    // title matters later: a passage saved from the preview names it as the source.
    static void show_row(AppHarness& h) {
        h.app->search_tab()->_on_results(Json::array({Json{{"Source", "Grants.gov"},
                                                           {"Title", "Food Pantry Equipment"},
                                                           {"Funder", "USDA"},
                                                           {"Status", "posted"},
                                                           {"Close Date", "09/30/2026"},
                                                           {"Link", "https://example.org/opp"},
                                                           {"Notes", ""}}}));
        // Selecting has to follow _on_results, because the row does not exist before it. The draft
        // buttons are clicked with this row current.
        h.app->search_tab()->results_table()->setCurrentCell(0, 3);
    }

    using PickerStep = std::function<void(ui::LibraryPickerDialog&)>;

    // Makes a model draft and runs `in_preview` on its preview; each picker
    // that opens, shown, goes to the next of `pickers`, and is cancelled
    // unless the step closed it.
    void with_preview(AppHarness& h, const std::function<void(ui::DraftPreviewDialog&)>& in_preview,
                      std::vector<PickerStep> pickers) {
        show_row(h);
        uitest::find<QCheckBox>(h.app.get(), "autofetch_check")->setChecked(false);
        // The dialog callback captures both of these by reference, so they are declared before it
        // and outlive it.
        std::size_t next = 0;
        bool previewed = false;
        // This callback runs nested: a button clicked inside in_preview opens a picker, which
        // enters the callback again before the preview's own call has returned. The shared index
        // is therefore already advanced when in_preview goes on.
        uitest::ScopedModalRunner script([&](QDialog& d) {
            if (auto* picker = qobject_cast<ui::LibraryPickerDialog*>(&d)) {
                // An unexpected picker is reported as a failure, and the bounds check below keeps
                // it from reading past the end of the steps. It is then simply cancelled.
                EXPECT_LT(next, pickers.size()) << "a picker nobody expected";
                picker->show();
                if (next < pickers.size()) pickers[next++](*picker);
                // Accepting or rejecting a dialog hides it, so one that is still visible was left
                // open by its step. The step's own result is kept otherwise.
                if (picker->isVisible()) picker->reject();
                return picker->result();
            }
            if (auto* preview = qobject_cast<ui::DraftPreviewDialog*>(&d)) {
                previewed = true;
                in_preview(*preview);
            }
            // Reached by the preview once its step is done, and by any dialog that is not a
            // picker.
            d.reject();
            return static_cast<int>(QDialog::Rejected);
        });
        uitest::find<QPushButton>(h.app.get(), "draft_ai_btn")->click();
        // The draft is made on a worker, so the checks below wait for it to finish. ASSERT_TRUE
        // returns from this helper only, not from the test that called it.
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        EXPECT_TRUE(previewed);
        // Fewer pickers than steps fails as well; otherwise a step that never ran would take its
        // checks with it unnoticed.
        EXPECT_EQ(next, pickers.size());
    }

    // Reads the latest request the model server received, so it is meaningful only after the
    // workers have settled.
    std::string last_prompt() const { return testsupport::chat_prompt(model.last_request()); }

    // As members, both servers exist before SetUp asks for their addresses, and they outlast the
    // harness, which is local to the test body.
    testsupport::LoopbackServer model;
    testsupport::LoopbackServer grants;
};

}  // namespace

TEST_F(LibraryDraftingTest, ModelDraftPromptCarriesApprovedPassagesOnly) {
    AppHarness h;
    show_row(h);
    uitest::find<QCheckBox>(h.app.get(), "autofetch_check")->setChecked(false);
    // Whatever opens is dismissed. The prompt is already with the server by the time there is a
    // draft to preview, so turning the preview down does not affect the checks.
    uitest::ScopedModalRunner script([](QDialog& d) {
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
    // A full proposal has the need, background and evaluation parts that the checks look for, so
    // the type is set before the button is clicked.
    uitest::find<QComboBox>(h.app.get(), "draft_type_combo")->setCurrentText("Full Proposal");
    const fs::path out = testsupport::temp_home() / "template.docx";
    // Scripted answers are queued before the click, because the click uses them up: first the file
    // to save to, then No to opening the draft.
    h.state->files.push_back(ui::qs_path(out));
    h.state->questions.push_back(false);  // "Open the draft now?"
    uitest::find<QPushButton>(h.app.get(), "draft_template_btn")->click();
    // No wait for workers here: the template draft is on disk by the time the click returns.
    ASSERT_TRUE(fs::exists(out));
    const std::string text = read_text_from_file(out);
    // The newline in the searched text is the point: it shows that the passage directly follows
    // its own heading, not merely that it occurs somewhere in the document.
    EXPECT_NE(text.find("Statement of Need\nAPPROVED NEED: pantry visits in Fresno doubled."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Organizational Background\nAPPROVED HISTORY"), std::string::npos);
    EXPECT_EQ(text.find("UNAPPROVED"), std::string::npos);
    // A section without a passage of its kind keeps its blanks.
    EXPECT_NE(text.find("[indicators]"), std::string::npos);
}

namespace {

template <class W>
W* part(QWidget* dialog, const char* name) {
    return uitest::find<W>(dialog, name);
}

// Reads the titles in the order shown, so comparing the whole list checks sorting as well as
// content.
QStringList titles(QTableWidget* results) {
    QStringList out;
    for (int r = 0; r < results->rowCount(); ++r)
        out << results->item(r, ui::LibraryPickerDialog::TITLE_COLUMN)->text();
    return out;
}

// Gives -1 when the title is not listed, which callers use both to prove absence and to guard a
// lookup.
int row_of(QTableWidget* results, const QString& title) { return static_cast<int>(titles(results).indexOf(title)); }

}  // namespace

TEST_F(LibraryDraftingTest, PickerNarrowsAsYouTypeAndInsertsAtTheCursor) {
    AppHarness h;
    QString before;
    QString after_keys;
    QString after_click;
    int at = 0;
    const std::vector<PickerStep> pickers = {
        // Typed words narrow the list; Down goes into it, Enter inserts.
        [](ui::LibraryPickerDialog& picker) {
            auto* query = part<QLineEdit>(&picker, "library_picker_query");
            auto* results = part<QTableWidget>(&picker, "library_picker_results");
            auto* insert = part<QPushButton>(&picker, "library_picker_insert");
            auto* status = part<QLabel>(&picker, "library_picker_status");
            // With nothing typed the picker lists the whole library by title, the unapproved
            // passage included.
            EXPECT_EQ(titles(results), QStringList({"Pantry draft", "Pantry history", "Pantry need"}));
            EXPECT_EQ(status->text(), "3 passages");
            // Insert is the default button but disabled while no row is chosen, so Enter pressed
            // in the query field has nothing to insert.
            EXPECT_FALSE(insert->isEnabled());
            EXPECT_TRUE(insert->isDefault());
            QTest::keyClicks(query, "pantry");
            EXPECT_EQ(results->rowCount(), 3);
            // The keys are appended, which makes the query "pantry opened". Both words have to
            // match, and only the history passage has "opened", so three rows become one.
            QTest::keyClicks(query, " opened");
            EXPECT_EQ(titles(results), QStringList({"Pantry history"}));
            EXPECT_EQ(status->text(), "1 passage");
            const QString match = results->item(0, ui::LibraryPickerDialog::MATCH_COLUMN)->text();
            EXPECT_TRUE(match.contains("<b><u>opened</u></b>")) << match.toStdString();
            EXPECT_EQ(results->item(0, ui::LibraryPickerDialog::APPROVED_COLUMN)->text(), QString::fromUtf8("\u2713"));
            // Narrowing down to a single row does not choose it; that still takes a step by the
            // user.
            EXPECT_FALSE(insert->isEnabled());
            QTest::keyClick(query, Qt::Key_Down);
            EXPECT_EQ(picker.focusWidget(), results);
            EXPECT_EQ(results->currentRow(), 0);
            EXPECT_TRUE(insert->isEnabled());
            EXPECT_EQ(part<QPlainTextEdit>(&picker, "library_picker_preview")->toPlainText(),
                      "APPROVED HISTORY: the pantry opened in a church.");
            // Sent to the table, not the query field, because Down has just moved the focus there.
            QTest::keyClick(results, Qt::Key_Return);
            EXPECT_EQ(picker.result(), QDialog::Accepted);
        },
        // "Approved only" hides the unapproved passage; a double-click inserts.
        [](ui::LibraryPickerDialog& picker) {
            auto* results = part<QTableWidget>(&picker, "library_picker_results");
            QTest::keyClicks(part<QLineEdit>(&picker, "library_picker_query"), "pantry");
            part<QCheckBox>(&picker, "library_picker_approved_only")->setChecked(true);
            EXPECT_EQ(titles(results).size(), 2);
            EXPECT_EQ(row_of(results, "Pantry draft"), -1);
            // The row is looked up by title, so the step does not depend on how the matches are
            // ranked.
            const int row = row_of(results, "Pantry need");
            // A missing row would make item() return null in the next line, so the step ends here
            // in that case.
            ASSERT_GE(row, 0);
            // The rectangle is in viewport coordinates, which is why the clicks below go to
            // viewport() and not to the table itself.
            const QRect cell = results->visualItemRect(results->item(row, ui::LibraryPickerDialog::TITLE_COLUMN));
            // As a mouse sends it: a click, then the double-click.
            QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell.center());
            EXPECT_EQ(picker.result(), QDialog::Accepted);
        },
    };
    with_preview(
        h,
        [&](ui::DraftPreviewDialog& preview) {
            auto* box = preview.text_box();
            box->setPlainText("Dear Program Officer,\n\nThank you for considering us.");
            before = box->toPlainText();
            // The greeting takes 21 characters and the two line breaks 2 more, so this is 23. A
            // text cursor counts a block break as one position, so an index into the plain text
            // also serves as a cursor position.
            at = static_cast<int>(before.indexOf("Thank"));
            QTextCursor cursor = box->textCursor();
            cursor.setPosition(at);
            // textCursor() returns a copy; moving it changes nothing in the box until it is set
            // back.
            box->setTextCursor(cursor);
            // The click returns only after its picker has closed, so the text can be read in the
            // next line.
            part<QPushButton>(&preview, "preview_insert_library_btn")->click();
            after_keys = box->toPlainText();
            part<QPushButton>(&preview, "preview_insert_library_btn")->click();
            after_click = box->toPlainText();
        },
        pickers);
    const QString history = "APPROVED HISTORY: the pantry opened in a church.";
    const QString need = "APPROVED NEED: pantry visits in Fresno doubled.";
    // The passage goes in exactly as stored, with no space or line break added. It is 48
    // characters long, so the cursor moves from 23 to 71, which is where the second passage then
    // starts.
    EXPECT_EQ(after_keys.toStdString(), (before.left(at) + history + before.mid(at)).toStdString());
    // The cursor stays after what went in, so the next passage follows it.
    EXPECT_EQ(after_click.toStdString(), (before.left(at) + history + need + before.mid(at)).toStdString());
}

TEST_F(LibraryDraftingTest, PickerCancelAndOddQueriesInsertNothing) {
    AppHarness h;
    QString before;
    QString after;
    const std::vector<PickerStep> pickers = {
        [](ui::LibraryPickerDialog& picker) {
            auto* query = part<QLineEdit>(&picker, "library_picker_query");
            auto* results = part<QTableWidget>(&picker, "library_picker_results");
            auto* insert = part<QPushButton>(&picker, "library_picker_insert");
            // Quotes and operators are words like any other, never an error.
            QTest::keyClicks(query, "\"budget\" NEAR(");
            EXPECT_EQ(results->rowCount(), 0);
            // The status repeats the query as typed, its own quotes inside the typographic ones.
            EXPECT_EQ(part<QLabel>(&picker, "library_picker_status")->text(),
                      QString::fromUtf8("No passage matches \u201C\"budget\" NEAR(\u201D."));
            EXPECT_FALSE(insert->isEnabled());
            // An empty query brings the full list back, which the lookup of "Pantry draft" in the
            // next line needs.
            query->clear();
            results->setCurrentCell(row_of(results, "Pantry draft"), 0);
            EXPECT_TRUE(insert->isEnabled());
            EXPECT_EQ(part<QPlainTextEdit>(&picker, "library_picker_preview")->toPlainText(),
                      "UNAPPROVED: pantry numbers to check.");
            // A chosen passage the words no longer find is not chosen any more.
            QTest::keyClicks(query, "history");
            // Only "Pantry history" matches now, so the row chosen before has left the list.
            // Insert and the preview text must go with it, or a passage no longer in view could be
            // inserted.
            EXPECT_FALSE(insert->isEnabled());
            EXPECT_TRUE(part<QPlainTextEdit>(&picker, "library_picker_preview")->toPlainText().isEmpty());
            QTest::keyClick(query, Qt::Key_Down);
            EXPECT_TRUE(insert->isEnabled());
            // Cancelled with a passage chosen and Insert enabled, so the unchanged text proves
            // that it is Cancel which keeps it out.
            part<QPushButton>(&picker, "library_picker_cancel")->click();
            EXPECT_EQ(picker.result(), QDialog::Rejected);
        },
    };
    // Counted once the harness is up, so boxes from its start do not matter; only those raised
    // while drafting and searching would change the number.
    const auto boxes_before = h.state->shown.size();
    with_preview(
        h,
        [&](ui::DraftPreviewDialog& preview) {
            before = preview.text_box()->toPlainText();
            part<QPushButton>(&preview, "preview_insert_library_btn")->click();
            after = preview.text_box()->toPlainText();
        },
        pickers);
    EXPECT_EQ(after.toStdString(), before.toStdString());
    EXPECT_EQ(h.state->shown.size(), boxes_before) << "a message box for a query";
}

TEST_F(LibraryDraftingTest, PreviewSavesASelectionAsANewPassage) {
    AppHarness h;
    // The answer to the prompt for the new passage's title.
    h.state->texts = {QString("Closing thanks")};
    with_preview(h,
                 [&](ui::DraftPreviewDialog& preview) {
                     auto* box = preview.text_box();
                     box->setPlainText("Closing thanks to every volunteer.\nMore text.");
                     QTextCursor select = box->textCursor();
                     select.movePosition(QTextCursor::Start);
                     // KeepAnchor leaves the anchor at the start while the position moves, which
                     // selects the first line without its line break. "More text." stays outside,
                     // as the saved text shows.
                     select.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
                     box->setTextCursor(select);
                     part<QPushButton>(&preview, "preview_save_selection_btn")->click();
                 },
                 {});
    // Read back from the file through a separate handle, so this checks what was stored and not
    // what the window shows.
    auto library = Library::open(LIBRARY_PATH());
    const auto saved = library->search("Closing thanks");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].passage.text, "Closing thanks to every volunteer.");
    EXPECT_EQ(saved[0].passage.origin, PassageOrigin::draft);
    EXPECT_EQ(saved[0].passage.source, "Food Pantry Equipment");
    // A saved selection starts unapproved, so it stays out of later drafts until someone approves
    // it.
    EXPECT_FALSE(saved[0].passage.approved);
}

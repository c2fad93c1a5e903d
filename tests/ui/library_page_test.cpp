// The passage library page in Drafts: add, edit, duplicate and remove
// (asking first), search as you type with highlighted matches and filters,
// stale marks, and the import of past proposals on a worker.
#include "core/documents/docx_writer.h"
#include "core/library/library.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/library_panel.h"
#include "ui/text_conv.h"
#include "ui_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace mireldev;
using testsupport::AppHarness;
namespace fs = std::filesystem;

namespace {

// Finds the page by its type under the Drafts tab and loads its table. The result is null when
// there is no such page, so the tests assert on it before use.
ui::LibraryPanel* library_panel(AppHarness& h) {
    auto* panel = h.app->drafts_tab()->findChild<ui::LibraryPanel*>();
    if (panel) panel->refresh();
    return panel;
}

// Gives null for an unknown name without reporting it; the callers here use the result directly,
// so the names must match the page's object names.
template <class W>
W* child(QWidget* parent, const char* name) {
    return parent->findChild<W*>(name);
}

// Fills in the form the way a user would. It starts with _add, so each call creates a new passage
// instead of changing the selected one, and the save click has to come last.
void type_passage(ui::LibraryPanel* panel, const QString& title, int kind, const QString& tags, const QString& text,
                  bool approved, const QString& reviewed = "2026-06-01") {
    panel->_add();
    child<QLineEdit>(panel, "library_title")->setText(title);
    // The form lists the section kinds alone, in enum order, so the enum value is the index. The
    // filter list has an extra first entry for no filter, so an index there is one higher.
    child<QComboBox>(panel, "library_kind")->setCurrentIndex(kind);
    child<QLineEdit>(panel, "library_tags")->setText(tags);
    child<QPlainTextEdit>(panel, "library_text")->setPlainText(text);
    child<QCheckBox>(panel, "library_approved")->setChecked(approved);
    child<QLineEdit>(panel, "library_reviewed")->setText(reviewed);
    child<QPushButton>(panel, "library_save_btn")->click();
}

// The writing end of a named pipe the import reads. Opening a pipe to read
// waits for a writer, so the pipe is opened on every way out of the test and
// held open until the import is over: the worker never waits for ever.
class PipeWriter {
public:
    PipeWriter(fs::path path, const ui::WorkerRegistry& workers) : m_path(std::move(path)), m_workers(workers) {}
    // Two copies would close the same descriptor twice.
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;
    // The order matters. The empty write opens the pipe if the test left early and never did,
    // which frees a worker waiting to open it; the descriptor is closed only after the workers
    // have settled.
    ~PipeWriter() {
        write({});
        EXPECT_TRUE(uitest::settle(m_workers));
        if (m_fd >= 0) ::close(m_fd);
    }

    // Read and write: on Linux that open never waits for the other end.
    void write(std::string_view text) {
        // Opened at most once; later writes reuse the descriptor.
        if (m_fd < 0) m_fd = ::open(m_path.c_str(), O_RDWR);
        ASSERT_GE(m_fd, 0) << "cannot open the pipe";
        if (!text.empty()) {
            // The texts are far smaller than a pipe's buffer, so one call is expected to take all
            // of it and a short write counts as a failure.
            ASSERT_EQ(::write(m_fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
    }

private:
    fs::path m_path;
    // Only a reference, so a writer must be declared after the harness that owns the registry and
    // thus be destroyed before it.
    const ui::WorkerRegistry& m_workers;
    int m_fd = -1;
};

}  // namespace

TEST(LibraryPage, AddEditSearchFilterDuplicateAndRemove) {
    AppHarness h;
    auto* panel = library_panel(h);
    ASSERT_TRUE(panel);
    auto* table = panel->table();
    type_passage(panel, "Evaluation plan", static_cast<int>(SectionKind::evaluation), "youth, federal",
                 "An external evaluation measures outcomes each year.", true);
    // The year in this text is what later earns the stale mark, though the review date is the same
    // as for the other passage.
    type_passage(panel, "Program design", static_cast<int>(SectionKind::program_design), "youth",
                 "Mentors meet weekly; in 2019 we began.", false);
    ASSERT_EQ(table->rowCount(), 2);

    auto* search = child<QLineEdit>(panel, "library_search");
    search->setText("evaluate");  // word forms: finds "evaluation"
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "Evaluation plan");
    EXPECT_TRUE(table->item(0, 4)->text().contains("<b><u>evaluation</u></b>"))
        << table->item(0, 4)->text().toStdString();
    // Quotes, a semicolon and search operators are taken as plain text: the search finds nothing
    // and raises no error.
    search->setText("\"'; DROP NEAR( *");
    EXPECT_EQ(table->rowCount(), 0);
    search->clear();
    EXPECT_EQ(table->rowCount(), 2);

    // A year two or more back gets the quiet mark with its reason.
    const int design_row = table->item(0, 1)->text() == "Program design" ? 0 : 1;
    EXPECT_FALSE(table->item(design_row, 0)->text().isEmpty());
    EXPECT_TRUE(table->item(design_row, 0)->toolTip().contains("2019"));
    // With two rows, 1 - design_row is the other one: 0 gives 1 and 1 gives 0. The evaluation
    // passage names no year and carries no mark.
    EXPECT_TRUE(table->item(1 - design_row, 0)->text().isEmpty());

    // Each filter is switched off again before the next is tried, so every count of 1 comes from a
    // single filter.
    child<QCheckBox>(panel, "library_approved_only")->setChecked(true);
    EXPECT_EQ(table->rowCount(), 1);
    child<QCheckBox>(panel, "library_approved_only")->setChecked(false);
    auto* kinds = child<QComboBox>(panel, "library_kind_filter");
    kinds->setCurrentIndex(kinds->findText("Program design"));
    EXPECT_EQ(table->rowCount(), 1);
    kinds->setCurrentIndex(0);
    auto* tags = child<QComboBox>(panel, "library_tag_filter");
    // "youth, federal" was split at the comma into two tags, so "federal" has an entry of its own.
    // Both passages have "youth" but only one has "federal", hence the single row.
    ASSERT_GE(tags->findText("federal"), 0);
    tags->setCurrentIndex(tags->findText("federal"));
    EXPECT_EQ(table->rowCount(), 1);
    tags->setCurrentIndex(0);

    // Duplicate the selected passage, then remove it: the first answer is No.
    panel->_select_row(0);
    // Kept for comparison: duplicating must move the selection to the copy, so that the removal
    // below takes the copy and not the original.
    const auto original = panel->current_id();
    child<QPushButton>(panel, "library_duplicate_btn")->click();
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_NE(panel->current_id(), original);
    // One answer for each of the two Remove clicks: the first leaves three rows, the second brings
    // them down to two.
    h.state->questions = {false, true};
    child<QPushButton>(panel, "library_remove_btn")->click();
    EXPECT_EQ(table->rowCount(), 3);
    ASSERT_FALSE(h.state->shown.empty());
    EXPECT_EQ(h.state->shown.back().title, "Remove passage");
    child<QPushButton>(panel, "library_remove_btn")->click();
    EXPECT_EQ(table->rowCount(), 2);

    // Kept in library.sqlite3 beside the document, not in it.
    EXPECT_TRUE(fs::exists(LIBRARY_PATH()));
    // The saved config must not contain the passages as well, or there would be two places to keep
    // in step.
    EXPECT_FALSE(uitest::saved_config().contains("library"));
}

TEST(LibraryPage, ImportsFilesOnAWorkerAndSkipsDamagedOnes) {
    const fs::path dir = testsupport::temp_home() / "past";
    fs::create_directories(dir);
    QStringList files;
    // Each document has two headed sections and each section becomes one passage, so 12 files give
    // the 24 passages expected below.
    for (int i = 0; i < 12; ++i) {
        DocxWriter docx;
        docx.add_heading("Statement of Need");
        docx.add_paragraph("Proposal " + std::to_string(i) + ": families in the valley need food.");
        docx.add_heading("Evaluation");
        docx.add_paragraph("We evaluate meals served each month.");
        const fs::path file = dir / ("proposal" + std::to_string(i) + ".docx");
        docx.save(file);
        files << ui::qs_path(file);
    }
    // Has the right extension but is not a readable archive, so it passes the file choice and
    // fails on reading. The temporary stream is closed at the end of this statement, before the
    // import starts.
    std::ofstream(dir / "broken.docx", std::ios::binary) << "PK not a zip";
    files << ui::qs_path(dir / "broken.docx");

    AppHarness h;
    auto* panel = library_panel(h);
    ASSERT_TRUE(panel);
    // A choice of several files is scripted as one answer, with the paths joined by line breaks.
    h.state->files = {files.join('\n')};
    child<QPushButton>(panel, "library_import_btn")->click();
    // isVisibleTo(panel) asks whether the widget would show if the panel did, so the check holds
    // even when the Drafts tab is not in front.
    EXPECT_TRUE(child<QProgressBar>(panel, "library_import_progress")->isVisibleTo(panel));
    EXPECT_TRUE(child<QPushButton>(panel, "library_import_cancel")->isVisibleTo(panel));
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_FALSE(child<QProgressBar>(panel, "library_import_progress")->isVisibleTo(panel));
    EXPECT_EQ(child<QLabel>(panel, "library_status")->text().toStdString(),
              "Imported 24 passages from 12 files; 1 skipped.");
    EXPECT_EQ(panel->table()->rowCount(), 24);
    // The 1 skips the "no filter" entry. One need section per file leaves 12 of the 24 rows.
    child<QComboBox>(panel, "library_kind_filter")->setCurrentIndex(1 + static_cast<int>(SectionKind::need));
    EXPECT_EQ(panel->table()->rowCount(), 12);
    child<QCheckBox>(panel, "library_approved_only")->setChecked(true);
    EXPECT_EQ(panel->table()->rowCount(), 0);  // imported passages wait for approval
}

TEST(LibraryPage, CancelDuringImportLeavesTheFilesNotYetRead) {
    const fs::path dir = testsupport::temp_home() / "past";
    fs::create_directories(dir);
    // Writes the file and returns its path. The stream is a temporary, so the content is on disk
    // before the path is used.
    const auto text_file = [&](const char* name, const char* text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return ui::qs_path(dir / name);
    };
    const fs::path pipe = dir / "second.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The order is the test: the first file is read in full, the pipe holds the worker up, and the
    // last two must never be reached.
    const QStringList files = {
        text_file("first.txt", "Alpha families in the valley have had fresh food from us since our doors opened."),
        ui::qs_path(pipe),
        text_file("third.txt", "Gamma volunteers sort and pack every donation that reaches the warehouse."),
        text_file("fourth.txt", "Delta drivers take the boxes to homebound seniors every week of the year."),
    };

    AppHarness h;
    auto* panel = library_panel(h);
    ASSERT_TRUE(panel);
    // Declared after the harness, so it is destroyed first, while the worker registry still
    // exists.
    PipeWriter writer(pipe, h.app->workers());
    auto* progress = child<QProgressBar>(panel, "library_import_progress");
    h.state->files = {files.join('\n')};
    child<QPushButton>(panel, "library_import_btn")->click();
    // The worker now waits on the pipe, with the first file read.
    ASSERT_TRUE(uitest::wait_until([&] { return progress->format().contains("second.txt"); }));
    // Counts finished files: the first is done, the pipe is only being waited for.
    EXPECT_EQ(progress->value(), 1);
    // Cancel comes before the write. The worker is still held at the pipe, so it cannot go on to
    // the third file before the request to stop is in place.
    child<QPushButton>(panel, "library_import_cancel")->click();
    writer.write("Beta text that arrives once Cancel has been clicked.");
    ASSERT_TRUE(uitest::settle(h.app->workers()));

    auto library = Library::open(LIBRARY_PATH());
    // Only the first file counts. What was read before Cancel is kept, not rolled back.
    EXPECT_EQ(library->count(), 1u);
    EXPECT_EQ(library->search("alpha").size(), 1u);
    EXPECT_TRUE(library->search("gamma").empty());
    EXPECT_TRUE(library->search("delta").empty());
    EXPECT_EQ(panel->table()->rowCount(), 1);
    // The pipe cannot be sized, so it is skipped; one of each is worded so.
    EXPECT_EQ(child<QLabel>(panel, "library_status")->text().toStdString(),
              "Imported 1 passage from 1 file; 1 skipped; cancelled.");
    // After a cancelled import the page is back at rest, ready for another one.
    EXPECT_FALSE(progress->isVisibleTo(panel));
    EXPECT_FALSE(child<QPushButton>(panel, "library_import_cancel")->isVisibleTo(panel));
    EXPECT_TRUE(child<QPushButton>(panel, "library_import_btn")->isEnabled());
}

TEST(LibraryPage, DamagedLibraryFileIsKeptAsideWithOneMessage) {
    // An output stream does not create missing folders, so the folder has to exist before the file
    // is written.
    fs::create_directories(CONFIG_DIR());
    // 4096 bytes without a SQLite header, so the file cannot open as a database. It is written
    // before the harness, so the app meets it on first use.
    std::ofstream(LIBRARY_PATH(), std::ios::binary) << std::string(4096, '\x7f');
    AppHarness h;
    auto* panel = library_panel(h);
    ASSERT_TRUE(panel);
    // The second refresh, as library_panel has already done one. The damage must not be reported
    // again.
    panel->refresh();
    int boxes = 0;
    // Counted by title, so that unrelated boxes do not affect the result.
    for (const auto& shown : h.state->shown) boxes += shown.title == "Passage library" ? 1 : 0;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(panel->table()->rowCount(), 0);
    // Saving must work straight after the damage was found, on a new and empty library.
    type_passage(panel, "Mission", 0, "", "We feed families.", true);
    EXPECT_EQ(panel->table()->rowCount(), 1);
}

TEST(LibraryPage, BackupAndRestoreCarryTheLibrary) {
    AppHarness h;
    auto* panel = library_panel(h);
    ASSERT_TRUE(panel);
    type_passage(panel, "Mission", 0, "", "We feed families across the valley.", true);
    const fs::path target = testsupport::temp_home() / "backup.json";
    h.state->files.push_back(ui::qs_path(target));
    h.app->backup_data();
    EXPECT_EQ(h.state->last().title, "Backup complete");
    EXPECT_EQ(h.state->last().text,
              "Saved all data (profile, pipeline, drafts, saved searches) to:\n" + ui::qs_path(target));
    // The library goes into a second file next to the chosen one, its name made from it:
    // backup.json gives backup.library.sqlite3.
    const fs::path copy = testsupport::temp_home() / "backup.library.sqlite3";
    ASSERT_TRUE(fs::exists(copy));
    // Opening the copy as a library shows that it is complete in itself, not just that a file is
    // there.
    EXPECT_EQ(Library::open(copy)->count(), 1u);

    // Added after the backup, so a restore that merged the two instead of replacing the library
    // would leave two rows.
    type_passage(panel, "After the backup", 0, "", "Written later.", true);
    EXPECT_EQ(panel->table()->rowCount(), 2);
    h.state->files.push_back(ui::qs_path(target));
    // Yes to the question asked before current data is replaced.
    h.state->questions.push_back(true);
    h.app->restore_data();
    EXPECT_EQ(h.state->last().title, "Restore complete");
    // Read without a refresh by the test, so the restore itself must have reloaded the page.
    EXPECT_EQ(panel->table()->rowCount(), 1);
    // Checks the file on disk too, since the table could show the right rows while the old library
    // was still stored.
    EXPECT_EQ(Library::open(LIBRARY_PATH())->search("valley").size(), 1u);
    EXPECT_TRUE(Library::open(LIBRARY_PATH())->search("later").empty());
}

/*
 * Lets the user search the passage library, read a passage in full and accept the dialog with it
 * chosen. Each change of the words or of the tick box runs _search, which rebuilds m_hits and the
 * table together, so that table row r is m_hits[r]. Moves in the table go through _choose, which
 * sets m_chosen, the preview and the Insert button. After an accept the caller reads chosen_text,
 * which looks the chosen id up in m_hits.
 */
#include "ui/dialogs/library_picker_dialog.h"

#include "core/library/library.h"
#include "ui/tabs/library_panel.h"
#include "ui/text_conv.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mireldev::ui {

namespace {

// What the status line quotes of the words typed: enough to recognise them.
QString quoted(const QString& typed) {
    // Up to 40 characters are quoted whole; 41 or more become the first 39 and an ellipsis, so the
    // quoted part stays within 40. simplified also turns inner runs of white space into one blank.
    const QString words = typed.simplified();
    return QString::fromUtf8("\u201C") + (words.size() > 40 ? words.left(39) + QString::fromUtf8("\u2026") : words) +
           QString::fromUtf8("\u201D");
}

}  // namespace

LibraryPickerDialog::LibraryPickerDialog(const Library& library, QWidget* parent)
    : QDialog(parent),
      m_library(library),
      m_query(new QLineEdit(this)),
      m_approved_only(new QCheckBox("Approved only", this)),
      m_results(new QTableWidget(0, 4, this)),
      m_preview(new QPlainTextEdit(this)),
      m_status(new QLabel(this)),
      m_insert(new QPushButton("Insert", this)) {
    setObjectName("libraryPicker");
    setWindowTitle("Insert from library");
    // Within the draft's own window at 1280×800, with room for a snippet.
    resize(860, 560);
    auto* layout = new QVBoxLayout(this);

    auto* search_row = new QHBoxLayout;
    m_query->setObjectName("library_picker_query");
    m_query->setPlaceholderText(QString::fromUtf8("Search titles, tags and text\u2026"));
    m_query->setClearButtonEnabled(true);
    // The filter sees key presses before the line edit does, which is how Down can move into the
    // list.
    m_query->installEventFilter(this);
    m_approved_only->setObjectName("library_picker_approved_only");
    m_approved_only->setToolTip("List only passages marked approved on the Library page.");
    search_row->addWidget(m_query, 1);
    search_row->addWidget(m_approved_only);
    layout->addLayout(search_row);
    connect(m_query, &QLineEdit::textChanged, this, &LibraryPickerDialog::_search);
    connect(m_approved_only, &QCheckBox::toggled, this, &LibraryPickerDialog::_search);

    auto* split = new QSplitter(Qt::Vertical, this);
    m_results->setObjectName("library_picker_results");
    m_results->setHorizontalHeaderLabels({"Title", "Kind", "Approved", "Match"});
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setWordWrap(false);
    m_results->verticalHeader()->setVisible(false);
    // The items of this column hold what snippet_html returns, so they get a delegate of their own
    // rather than the default text drawing.
    m_results->setItemDelegateForColumn(MATCH_COLUMN, snippet_delegate(m_results));
    QHeaderView* header = m_results->horizontalHeader();
    header->setSectionResizeMode(APPROVED_COLUMN, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(MATCH_COLUMN, QHeaderView::Stretch);
    m_results->setColumnWidth(TITLE_COLUMN, 240);
    m_results->setColumnWidth(KIND_COLUMN, 110);
    m_results->installEventFilter(this);
    // Mouse clicks and arrow keys both change the current cell, so this one connection serves
    // both.
    connect(m_results, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { _choose(row); });
    connect(m_results, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        _choose(row);
        _insert();
    });
    split->addWidget(m_results);

    m_preview->setObjectName("library_picker_preview");
    m_preview->setReadOnly(true);
    m_preview->setPlaceholderText("The chosen passage's full text shows here.");
    split->addWidget(m_preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({300, 170});
    layout->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    m_status->setObjectName("library_picker_status");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("library_picker_cancel");
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_insert->setObjectName("library_picker_insert");
    m_insert->setDefault(true);
    // Only _choose changes this state afterwards, from whether a passage is chosen.
    m_insert->setEnabled(false);
    connect(m_insert, &QPushButton::clicked, this, &LibraryPickerDialog::_insert);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(cancel);
    bottom->addWidget(m_insert);
    layout->addLayout(bottom);

    // The first search runs with no words typed, so the dialog opens with its list and status line
    // already filled.
    _search();
    m_query->setFocus();
}

// An m_chosen of 0 means that nothing is chosen. _search resets the id when its passage is no
// longer among the hits, so a non-zero id is found here; otherwise the text is empty.
QString LibraryPickerDialog::chosen_text() const {
    for (const Passage& p : m_hits)
        if (p.id == m_chosen) return qs(p.text);
    return {};
}

bool LibraryPickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_query && key == Qt::Key_Down && m_results->rowCount() > 0) {
            m_results->setFocus();
            // A row that is already current keeps its place; otherwise the first one becomes
            // current, and the change signal passes it to _choose.
            if (m_results->currentRow() < 0) m_results->setCurrentCell(0, TITLE_COLUMN);
            return true;
        }
        // The list takes Enter itself, so the dialog's default button would not see it.
        if (watched == m_results && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            _insert();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LibraryPickerDialog::_search() {
    LibraryFilter filter;
    filter.approved_only = m_approved_only->isChecked();
    m_hits.clear();
    const auto hits = m_library.search(m_query->text().toStdString(), filter);

    // Blocked until the end of the function. Shrinking or clearing the table could otherwise
    // report a changed current cell, and _choose would then overwrite m_chosen before the loop has
    // compared it with the new hits.
    const QSignalBlocker block(m_results);
    m_results->clearContents();
    m_results->setRowCount(static_cast<int>(hits.size()));
    int keep_row = -1;
    for (int r = 0; r < static_cast<int>(hits.size()); ++r) {
        const LibraryHit& hit = hits[static_cast<std::size_t>(r)];
        m_hits.push_back(hit.passage);
        if (hit.passage.id == m_chosen) keep_row = r;
        auto* title = new QTableWidgetItem(qs(hit.passage.title));
        title->setToolTip(qs(hit.passage.title));
        m_results->setItem(r, TITLE_COLUMN, title);
        m_results->setItem(r, KIND_COLUMN, new QTableWidgetItem(qs(section_kind_name(hit.passage.kind))));
        auto* approved = new QTableWidgetItem(hit.passage.approved ? QString::fromUtf8("\u2713") : QString());
        approved->setTextAlignment(Qt::AlignCenter);
        // A screen reader gets words here, where the cell itself shows a tick or nothing.
        approved->setData(Qt::AccessibleTextRole, hit.passage.approved ? "approved" : "not approved");
        m_results->setItem(r, APPROVED_COLUMN, approved);
        m_results->setItem(r, MATCH_COLUMN, new QTableWidgetItem(snippet_html(hit.snippet)));
    }
    // A passage stays chosen while the words typed still find it.
    if (keep_row >= 0) {
        // No signal reaches _choose from here, and none is needed: m_chosen, the preview and the
        // Insert button still belong to this passage, and only its row may have moved.
        m_results->setCurrentCell(keep_row, TITLE_COLUMN);
    } else {
        m_results->setCurrentCell(-1, -1);
        // Called by hand because the blocked signal cannot do it; it clears the preview and
        // disables Insert.
        _choose(-1);
    }

    const int n = static_cast<int>(hits.size());
    // Blanks alone do not count as typed, so an empty result then gets the message about an empty
    // list, not one quoting nothing.
    const bool typed = !m_query->text().trimmed().isEmpty();
    QString line;
    if (n == 0 && typed) {
        line = (filter.approved_only ? "No approved passage matches " : "No passage matches ") +
               quoted(m_query->text()) + ".";
    } else if (n == 0) {
        line = filter.approved_only ? "No approved passages yet."
                                    : "The library has no passages yet: add them on the Library page of Drafts.";
    } else if (static_cast<std::size_t>(n) >= filter.limit) {
        // A full list of filter.limit hits does not tell whether more exist, so a library with
        // exactly that many matches gets this wording too.
        line = QString("The first %1 passages; type more words to narrow them.").arg(n);
    } else {
        line = QString("%1 %2").arg(n).arg(n == 1 ? "passage" : "passages");
    }
    m_status->setText(line);
}

void LibraryPickerDialog::_choose(int row) {
    // Catches the -1 that the table reports when no cell is current, as well as the one _search
    // passes.
    if (row < 0 || row >= static_cast<int>(m_hits.size())) {
        m_chosen = 0;
        m_preview->clear();
    } else {
        const Passage& p = m_hits[static_cast<std::size_t>(row)];
        // Setting the same text again would throw the preview back to its top, so it is left alone
        // while the passage stays the same.
        if (p.id != m_chosen) {
            m_chosen = p.id;
            m_preview->setPlainText(qs(p.text));
        }
        // A current row set by focus alone is not highlighted; a chosen one should be.
        if (!m_results->selectionModel()->isRowSelected(row, {})) m_results->selectRow(row);
    }
    m_insert->setEnabled(m_chosen != 0);
}

void LibraryPickerDialog::_insert() {
    // Enter in the list and a double click come here without passing the Insert button, so its
    // disabled state does not cover them and the check is repeated.
    if (m_chosen != 0) accept();
}

}  // namespace mireldev::ui

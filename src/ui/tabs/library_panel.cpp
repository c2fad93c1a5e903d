/*
 * Lets the user search, edit and import reusable passages kept in the context's Library. _search
 * fills the table and m_ids in the same order, and choosing a row turns it into an id that
 * _show_passage loads into the editor. m_current holds the id being edited, 0 for none, and
 * saving, duplicating and removing act on it rather than on the table's selection. Changes that
 * can alter the tags call _fill_tags before _search, since the search reads the tag filter.
 * Imports run in a worker whose outcome comes back through _import_done, which restores the
 * controls and refreshes the list.
 */
#include "ui/tabs/library_panel.h"

#include "core/library/library.h"
#include "core/util/dates.h"
#include "ui/text_conv.h"
#include "ui/widgets/named_button.h"
#include "workers/library_import_worker.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace mireldev::ui {

namespace {

// Column positions; the header labels and the column count of 5 given in the constructor must
// match them.
constexpr int kStale = 0;
constexpr int kTitle = 1;
constexpr int kKind = 2;
constexpr int kApproved = 3;
constexpr int kMatch = 4;

// Draws a cell's text as HTML, so the matched words stand out.
class HtmlDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two passes: the style draws the cell without text, which gives the background and
    // selection, then a text document draws the HTML on top. The document has no width set, so a
    // long snippet stays on one line and is cut off at the cell's edge.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = opt.text;
        // Without this the style would also draw the raw HTML source under the formatted text.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(2);
        doc.setHtml(html);
        // The painter is shared with the other cells, so the shift and the clip must be undone
        // afterwards.
        painter->save();
        painter->translate(opt.rect.topLeft());
        // The clip is in shifted coordinates: a cell at (300, 40) of 200 by 24 becomes (0, 0) of
        // 200 by 24.
        painter->setClipRect(opt.rect.translated(-opt.rect.topLeft()));
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette = opt.palette;
        // The style sheet's selection keeps the text colour, as the other cells do.
        doc.documentLayout()->draw(painter, ctx);
        painter->restore();
    }
};

std::string today_text() { return iso_date(local_today()); }

}  // namespace

// Gives out the file-local delegate through its base type. The parent owns it.
QStyledItemDelegate* snippet_delegate(QObject* parent) { return new HtmlDelegate(parent); }

// Turns a search snippet into HTML for the delegate. Characters 0x02 and 0x03 stand around a
// matched word and become the start and end of bold underlining. Escaping has to come first: done
// later, it would escape the inserted tags too, and skipped, angle brackets in a passage would be
// read as markup.
QString snippet_html(const std::string& snippet) {
    QString html = qs(snippet).toHtmlEscaped();
    html.replace(QChar(0x02), "<b><u>");
    html.replace(QChar(0x03), "</u></b>");
    html.replace('\n', ' ');
    return html;
}

// Builds the page but reads nothing from the library; the first showEvent does that.
LibraryPanel::LibraryPanel(AppContext& ctx, QWidget* parent)
    : QWidget(parent),
      m_ctx(ctx),
      m_query(new QLineEdit),
      m_kind_filter(new QComboBox),
      m_tag_filter(new QComboBox),
      m_approved_only(new QCheckBox("Approved only")),
      m_table(new QTableWidget(0, 5)),
      m_status(new QLabel),
      m_title(new QLineEdit),
      m_kind(new QComboBox),
      m_tags(new QLineEdit),
      m_reviewed(new QLineEdit),
      m_approved(new QCheckBox("Approved")),
      m_origin(new QLabel),
      m_text(new QPlainTextEdit),
      m_progress(new QProgressBar),
      m_cancel(named_button("Cancel", "library_import_cancel")),
      m_import_button(named_button(QString::fromUtf8("Import files\u2026"), "library_import_btn")) {
    setObjectName("libraryPanel");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "Passages you reuse from proposal to proposal: mission, history, need, evaluation plans and more. Approved "
        "passages go into model and template drafts. A mark in the first column says a passage may be out of date.");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* filters = new QHBoxLayout;
    m_query->setObjectName("library_search");
    m_query->setPlaceholderText(QString::fromUtf8("Search titles, tags and text\u2026"));
    m_query->setClearButtonEnabled(true);
    m_kind_filter->setObjectName("library_kind_filter");
    // -1 stands for no filter, because 0 is already the value of the first kind.
    m_kind_filter->addItem("All kinds", -1);
    m_kind->setObjectName("library_kind");
    // Both boxes follow the order of SECTION_KIND_NAMES. In m_kind the index therefore equals the
    // kind's value, which _show_passage and _save rely on. In the filter "All kinds" shifts the
    // items by one, so kind 0 sits at index 1 and has to be read from the item data.
    for (std::size_t i = 0; i < SECTION_KIND_NAMES.size(); ++i) {
        m_kind_filter->addItem(qs(SECTION_KIND_NAMES[i]), static_cast<int>(i));
        m_kind->addItem(qs(SECTION_KIND_NAMES[i]), static_cast<int>(i));
    }
    m_tag_filter->setObjectName("library_tag_filter");
    m_tag_filter->addItem("All tags", QString());
    m_approved_only->setObjectName("library_approved_only");
    filters->addWidget(m_query, 1);
    filters->addWidget(m_kind_filter);
    filters->addWidget(m_tag_filter);
    filters->addWidget(m_approved_only);
    layout->addLayout(filters);
    // Connected after the boxes have their first items, as adding those changes the current index
    // and would start a search during construction.
    connect(m_query, &QLineEdit::textChanged, this, &LibraryPanel::_search);
    connect(m_kind_filter, &QComboBox::currentIndexChanged, this, &LibraryPanel::_search);
    connect(m_tag_filter, &QComboBox::currentIndexChanged, this, &LibraryPanel::_search);
    connect(m_approved_only, &QCheckBox::toggled, this, &LibraryPanel::_search);

    auto* split = new QSplitter(Qt::Horizontal);
    m_table->setObjectName("library_table");
    m_table->setHorizontalHeaderLabels({"", "Title", "Kind", "Approved", "Match"});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    m_table->setItemDelegateForColumn(kMatch, snippet_delegate(m_table));
    m_table->horizontalHeader()->setSectionResizeMode(kStale, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(kMatch, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kApproved, QHeaderView::ResizeToContents);
    m_table->setColumnWidth(kTitle, 190);
    m_table->setColumnWidth(kKind, 120);
    m_table->setMinimumHeight(160);
    // The row is -1 when the table loses its current cell. Any other row is looked up in m_ids,
    // which matches the table only because the table is never sorted.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && row < static_cast<int>(m_ids.size())) _show_passage(m_ids[static_cast<std::size_t>(row)]);
    });
    split->addWidget(m_table);

    auto* editor = new QWidget;
    auto* form = new QFormLayout(editor);
    // Tight rows, so the page fits 1280×800 without scrolling.
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(4);
    m_title->setObjectName("library_title");
    m_tags->setObjectName("library_tags");
    m_tags->setPlaceholderText("program areas, funder types; comma-separated");
    m_reviewed->setObjectName("library_reviewed");
    m_reviewed->setPlaceholderText("YYYY-MM-DD");
    m_approved->setObjectName("library_approved");
    m_origin->setObjectName("library_origin");
    m_text->setObjectName("library_text");
    form->addRow("Title", m_title);
    form->addRow("Kind", m_kind);
    form->addRow("Tags", m_tags);
    auto* reviewed_row = new QHBoxLayout;
    auto* reviewed_today = named_button("Reviewed today", "library_reviewed_today_btn");
    // Only fills in the field; the date is stored by "Save passage".
    connect(reviewed_today, &QPushButton::clicked, this, [this] { m_reviewed->setText(qs(today_text())); });
    reviewed_row->addWidget(m_reviewed, 1);
    reviewed_row->addWidget(reviewed_today);
    form->addRow("Last reviewed", reviewed_row);
    form->addRow("", m_approved);
    form->addRow("From", m_origin);
    form->addRow("Text", m_text);
    auto* save = named_button("Save passage", "library_save_btn");
    connect(save, &QPushButton::clicked, this, &LibraryPanel::_save);
    form->addRow("", save);
    split->addWidget(editor);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({720, 440});
    m_text->setMinimumHeight(60);
    layout->addWidget(split, 1);

    auto* actions = new QHBoxLayout;
    auto* add = named_button("Add passage", "library_add_btn");
    auto* duplicate = named_button("Duplicate", "library_duplicate_btn");
    auto* remove = named_button("Remove", "library_remove_btn");
    connect(add, &QPushButton::clicked, this, &LibraryPanel::_add);
    connect(duplicate, &QPushButton::clicked, this, &LibraryPanel::_duplicate);
    connect(remove, &QPushButton::clicked, this, &LibraryPanel::_remove);
    connect(m_import_button, &QPushButton::clicked, this, &LibraryPanel::_import);
    connect(m_cancel, &QPushButton::clicked, this, &LibraryPanel::_cancel_import);
    m_import_button->setToolTip("Split past proposals (.docx, .txt, PDF) at their headings into unapproved passages.");
    m_progress->setObjectName("library_import_progress");
    // The bar and the Cancel button appear only while an import runs.
    m_progress->setVisible(false);
    m_cancel->setVisible(false);
    m_status->setObjectName("library_status");
    actions->addWidget(add);
    actions->addWidget(duplicate);
    actions->addWidget(remove);
    actions->addWidget(m_import_button);
    actions->addWidget(m_progress, 1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_status, 1);
    layout->addLayout(actions);
}

void LibraryPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loads once; showing the page again keeps the list and the search as they were.
    if (!m_loaded) refresh();
}

// The tags come first because _search reads the chosen one. m_loaded is set even when the library
// cannot be opened, so later showings do not try again by themselves.
void LibraryPanel::refresh() {
    m_loaded = true;
    _fill_tags();
    _search();
}

// Refills the tag filter and keeps the user's choice if that tag still exists. It does not search,
// so the callers run _search afterwards.
void LibraryPanel::_fill_tags() {
    Library* library = m_ctx.library();
    if (!library) return;
    const QString chosen = m_tag_filter->currentData().toString();
    // Clearing and refilling would otherwise emit index changes, each starting a search over a
    // half-filled list.
    const QSignalBlocker block(m_tag_filter);
    m_tag_filter->clear();
    m_tag_filter->addItem("All tags", QString());
    for (const auto& tag : library->tags()) m_tag_filter->addItem(qs(tag), qs(tag));
    // A chosen tag that no passage carries any more is not found, which gives -1 and falls back to
    // "All tags" at index 0.
    const int at = m_tag_filter->findData(chosen);
    m_tag_filter->setCurrentIndex(at < 0 ? 0 : at);
}

// Runs the query with the three filters and rebuilds the table. The editor is left alone, so
// typing in the search box does not discard unsaved edits, even when the edited passage drops out
// of the results.
void LibraryPanel::_search() {
    Library* library = m_ctx.library();
    if (!library) {
        m_status->setText("The library cannot be opened.");
        return;
    }
    LibraryFilter filter;
    if (const int kind = m_kind_filter->currentData().toInt(); kind >= 0) filter.kind = static_cast<SectionKind>(kind);
    filter.tag = m_tag_filter->currentData().toString().toStdString();
    filter.approved_only = m_approved_only->isChecked();
    const auto hits = library->search(m_query->text().toStdString(), filter);
    const OrgProfile profile = m_ctx.profile();
    const auto today = local_today();

    // Blocks currentCellChanged until the function returns. Otherwise the rebuild, and the
    // reselection at the end, would call _show_passage and overwrite the editor.
    const QSignalBlocker block(m_table);
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(hits.size()));
    m_ids.clear();
    int keep_row = -1;
    for (int r = 0; r < static_cast<int>(hits.size()); ++r) {
        const Passage& p = hits[static_cast<std::size_t>(r)].passage;
        // One id per row, pushed in row order; the selection handler depends on it.
        m_ids.push_back(p.id);
        if (p.id == m_current) keep_row = r;
        const auto reasons = stale_reasons(p, profile, today);
        auto* stale = new QTableWidgetItem(reasons.empty() ? QString() : QString::fromUtf8("\u26A0"));
        QStringList lines;
        for (const auto& reason : reasons) lines << qs(reason);
        stale->setToolTip(lines.join('\n'));
        // The mark alone says nothing to a screen reader, so the reasons are also given as
        // accessible text.
        stale->setData(Qt::AccessibleTextRole, lines.join(' '));
        m_table->setItem(r, kStale, stale);
        auto* title = new QTableWidgetItem(qs(p.title));
        title->setToolTip(qs(tags_text(p.tags)));
        m_table->setItem(r, kTitle, title);
        m_table->setItem(r, kKind, new QTableWidgetItem(qs(section_kind_name(p.kind))));
        m_table->setItem(r, kApproved, new QTableWidgetItem(p.approved ? QString::fromUtf8("\u2713") : QString()));
        m_table->setItem(r, kMatch, new QTableWidgetItem(snippet_html(hits[static_cast<std::size_t>(r)].snippet)));
    }
    const std::size_t total = library->count();
    // Hits against the library's count: 3 matches in a library of 40 read "3 of 40 passages".
    m_status->setText(QString("%1 of %2 passages").arg(hits.size()).arg(total));
    if (keep_row >= 0) m_table->setCurrentCell(keep_row, kTitle);
}

// Signals are not blocked here, so moving to another row also loads its passage into the editor. A
// row outside the table is ignored.
void LibraryPanel::_select_row(int row) {
    if (row >= 0 && row < m_table->rowCount()) m_table->setCurrentCell(row, kTitle);
}

// Loads a passage into the editor, replacing what was typed there, and makes it the one that
// _save, _duplicate and _remove act on. If the id no longer exists, both the editor and m_current
// stay as they are.
void LibraryPanel::_show_passage(std::int64_t id) {
    Library* library = m_ctx.library();
    if (!library) return;
    const auto p = library->get(id);
    if (!p) return;
    m_current = id;
    m_title->setText(qs(p->title));
    m_kind->setCurrentIndex(static_cast<int>(p->kind));
    m_tags->setText(qs(tags_text(p->tags)));
    m_reviewed->setText(qs(p->last_reviewed));
    m_approved->setChecked(p->approved);
    QString origin = qs(passage_origin_name(p->origin));
    if (!p->source.empty()) origin += ": " + qs(p->source);
    m_origin->setText(origin);
    m_text->setPlainText(qs(p->text));
}

// Stores the new passage at once and then opens it for editing, so it exists even if the user
// never presses Save.
void LibraryPanel::_add() {
    Library* library = m_ctx.library();
    if (!library) return;
    Passage p;
    p.title = "New passage";
    p.last_reviewed = today_text();
    p.origin = PassageOrigin::typed;
    m_current = library->add(p);
    // Clearing the box searches only if there was text in it, hence the explicit call after it.
    // The other filters stay, so with "Approved only" ticked the new passage may be missing from
    // the table; _show_passage opens it regardless.
    m_query->clear();
    _search();
    _show_passage(m_current);
    m_title->setFocus();
    m_title->selectAll();
}

// Writes the editor's fields back to the passage in m_current. The date is checked before anything
// is changed, so a bad one leaves the stored passage and the typed text as they were.
void LibraryPanel::_save() {
    Library* library = m_ctx.library();
    if (!library || m_current == 0) return;
    // Starts from the stored passage, so what the editor cannot change, such as its origin and
    // source, is kept.
    auto p = library->get(m_current);
    if (!p) return;
    const QString reviewed = m_reviewed->text().trimmed();
    if (!reviewed.isEmpty() && !parse_date(reviewed.toStdString())) {
        m_ctx.dialogs().warning("Passage library", "Last reviewed must be a date such as 2026-03-05.");
        return;
    }
    p->title = m_title->text().trimmed().toStdString();
    if (p->title.empty()) p->title = "Untitled passage";
    p->kind = static_cast<SectionKind>(m_kind->currentIndex());
    p->tags = parse_tags(m_tags->text().toStdString());
    // Stores the date in ISO form whatever accepted form was typed. An empty field is allowed and
    // clears the date.
    p->last_reviewed = reviewed.isEmpty() ? std::string() : iso_date(*parse_date(reviewed.toStdString()));
    p->approved = m_approved->isChecked();
    p->text = m_text->toPlainText().toStdString();
    library->update(*p);
    _fill_tags();
    // The passage may no longer fit the filters after the edit; it then leaves the table but stays
    // open in the editor.
    _search();
    m_ctx.show_status("Passage saved.", 3000);
}

void LibraryPanel::_duplicate() {
    Library* library = m_ctx.library();
    if (!library || m_current == 0) return;
    // A copy id of 0 means nothing was duplicated, and the current passage stays. Since _search
    // does not load the editor, the copy is shown explicitly.
    if (const auto copy = library->duplicate(m_current)) {
        m_current = copy;
        _search();
        _show_passage(copy);
    }
}

// Removes the passage in m_current after a confirmation that shows its stored title, not an
// unsaved one from the editor.
void LibraryPanel::_remove() {
    Library* library = m_ctx.library();
    if (!library || m_current == 0) return;
    const auto p = library->get(m_current);
    if (!p) return;
    if (!m_ctx.dialogs().question("Remove passage",
                                  "Remove \"" + qs(p->title) + "\" from the library? This cannot be undone.", false)) {
        return;
    }
    library->remove(m_current);
    // With 0 here, _save and _duplicate do nothing until another passage is chosen. The fields are
    // emptied by hand because _search does not touch the editor.
    m_current = 0;
    m_title->clear();
    m_tags->clear();
    m_reviewed->clear();
    m_text->clear();
    m_origin->clear();
    m_approved->setChecked(false);
    _fill_tags();
    _search();
}

void LibraryPanel::_import() {
    Library* library = m_ctx.library();
    // One import at a time: the slot stays busy while a worker runs.
    if (!library || m_import_slot.busy()) return;
    const QStringList files = m_ctx.dialogs().open_files("Import past proposals", QDir::homePath(),
                                                         "Proposals (*.docx *.txt *.pdf);;All files (*)");
    // A cancelled file dialog gives an empty list. The return comes before any control is changed,
    // so there is nothing to restore.
    if (files.isEmpty()) return;
    m_progress->setRange(0, static_cast<int>(files.size()));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_cancel->setVisible(true);
    m_cancel->setEnabled(true);
    m_import_button->setEnabled(false);
    m_status->setText(QString("Importing %1 files\u2026").arg(files.size()));
    // The worker gets the library's path and the file list, not this panel's Library. m_import is
    // kept so that _cancel_import can reach the worker.
    m_import = m_ctx.workers().start_wired<workers::LibraryImportWorker>(
        &m_import_slot, m_ctx.service_hosts(),
        [this](workers::LibraryImportWorker* w, QObject* sink) {
            QObject::connect(w, &workers::LibraryImportWorker::log, sink,
                             [this](const QString& line) { m_ctx.log(line); });
            QObject::connect(w, &workers::LibraryImportWorker::progress, sink,
                             [this](int done, int total, const QString& name) {
                                 m_progress->setMaximum(total);
                                 m_progress->setValue(done);
                                 // Qt replaces %v and %m with the value and the maximum. A report
                                 // without a name keeps the previous text, so the bar goes on
                                 // showing the last file.
                                 if (!name.isEmpty()) m_progress->setFormat("%v / %m  " + name);
                             });
            WorkerRegistry::on_outcome(w, sink, &m_import_slot, &workers::LibraryImportWorker::finished_ok,
                                       [this](const Json& outcome) { _import_done(outcome); });
            WorkerRegistry::on_outcome(w, sink, &m_import_slot, &workers::LibraryImportWorker::failed,
                                       [this](const QString& message) {
                                           // The controls are restored before the error dialog
                                           // opens. The empty object tells _import_done that there
                                           // is no result to report.
                                           _import_done(Json::object());
                                           m_ctx.dialogs().critical("Import failed", message);
                                       });
        },
        qs_path(library->path()), files);
}

// Only asks the worker to stop; the bar stays until its outcome reaches _import_done. Disabling
// the button shows that the request was made, and the next import enables it again.
void LibraryPanel::_cancel_import() {
    if (m_import) m_import->request_cancel();
    m_cancel->setEnabled(false);
}

// Ends an import, whether it finished, was cancelled or failed. The list is refreshed in each
// case.
void LibraryPanel::_import_done(const Json& outcome) {
    m_progress->setVisible(false);
    m_cancel->setVisible(false);
    m_import_button->setEnabled(true);
    _fill_tags();
    _search();
    // A failed import stops here, leaving the passage count that _search has just written to the
    // status label.
    if (!outcome.is_object() || outcome.empty()) return;
    const auto passages = outcome.value("passages", 0);
    const auto files = outcome.value("files", 0);
    // The key is optional; without it no file counts as skipped.
    const auto skipped = outcome.contains("skipped") ? outcome["skipped"].size() : 0;
    const auto count = [](long long n, const char* one, const char* many) {
        return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
    };
    // The file count includes skipped ones, so they are subtracted: 12 passages, 3 files and 1
    // skipped give "Imported 12 passages from 2 files; 1 skipped." The casts keep the subtraction
    // signed, as the skipped count is an unsigned size.
    QString line = "Imported " + count(passages, "passage", "passages") + " from " +
                   count(static_cast<long long>(files) - static_cast<long long>(skipped), "file", "files");
    if (skipped) line += QString("; %1 skipped").arg(skipped);
    if (outcome.value("cancelled", false)) line += "; cancelled";
    line += ".";
    // Set after _search, which writes to the same label and would replace this line.
    m_status->setText(line);
    m_ctx.log(line);
    m_ctx.show_status(line, 8000);
}

}  // namespace mireldev::ui

/*
 * Shows the document's drafts as a table on one page, with the passage library as a second page.
 * The table is only a view: show_section and the Refresh button refill it through
 * _load_drafts_into_ui, while opening and removing take a row number and look the record up in the
 * document again. That works only while rows and records keep the same order. Removal changes the
 * document and leaves the row to the next refill. The compliance and question buttons just emit
 * signals, so their work belongs to whoever connects to them.
 */
#include "ui/tabs/drafts_tab.h"

#include "core/constants.h"
#include "ui/services/draft_files.h"
#include "ui/style_sheets.h"
#include "ui/tabs/library_panel.h"
#include "ui/text_conv.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/named_button.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace mireldev::ui {

namespace {

// Positions in DRAFTS_COLUMNS, which also gives the table its headings and column count. If that
// list is reordered, these numbers must follow, or the path delegate and the width limits land on
// other columns.
constexpr int kDate = 0;
constexpr int kType = 1;
constexpr int kTitle = 2;
constexpr int kFunder = 3;
constexpr int kPath = 4;

class MiddleElideDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option with the cell's text; only the way it is shortened when drawn
    // changes here. The item keeps its full text, so the tool tip is unaffected.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};
}  // namespace

DraftsTab::DraftsTab(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_table(new QTableWidget(0, static_cast<int>(DRAFTS_COLUMNS.size()))) {
    setObjectName("draftsTab");
    // The drafts and the passage library they draw on, side by side as pages.
    auto* pages = new QTabWidget;
    pages->setObjectName("drafts_pages");
    auto* drafts_page = new QWidget;
    pages->addTab(drafts_page, "Drafts");
    m_library = new LibraryPanel(ctx);
    pages->addTab(m_library, "Passage library");
    (new QVBoxLayout(this))->addWidget(pages);
    auto* layout = new QVBoxLayout(drafts_page);
    auto* intro = new QLabel(
        "Every draft generated here or by the agent is recorded below. Double-click a row (or select and Open) to "
        "open the file.");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table->setObjectName("drafts_table");
    QStringList headers;
    for (auto c : DRAFTS_COLUMNS) headers << qs(c);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // _open_draft and _remove_draft use the row number as an index into the record list, so a
    // sorted view would open or remove the wrong draft.
    m_table->setSortingEnabled(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setVisible(false);
    // The title takes what is left, and at least a readable width: long paths
    // and funder names give way first (their tool tips hold the whole text).
    // A cut path keeps its file name, the part that tells drafts apart.
    m_table->setItemDelegateForColumn(kPath, new MiddleElideDelegate(m_table));
    m_columns = new ColumnFitter(m_table, kTitle, 280,
                                 {{kPath, 160, 320}, {kFunder, 120, 220}, {kType, 110, 220}, {kDate, 120, 160}});
    m_table->setMinimumHeight(260);  // room for the page tabs above at 1280×800
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { _open_draft(row); });
    layout->addWidget(m_table, 1);

    auto* row1 = new QHBoxLayout;
    auto* open = named_button("Open", "open_draft_btn");
    auto* remove = named_button("Remove selected", "remove_draft_btn");
    auto* refresh = named_button("Refresh", "refresh_drafts_btn");
    // With no current cell currentRow is -1, which _open_draft ignores.
    connect(open, &QPushButton::clicked, this, [this] { _open_draft(m_table->currentRow()); });
    connect(remove, &QPushButton::clicked, this, &DraftsTab::_remove_draft);
    connect(refresh, &QPushButton::clicked, this, &DraftsTab::_load_drafts_into_ui);
    row1->addWidget(open);
    row1->addWidget(remove);
    row1->addWidget(refresh);
    row1->addStretch(1);
    layout->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    auto* compliance = named_button(QString::fromUtf8("\u2705  Compliance check a draft"), "drafts_compliance_btn");
    compliance->setToolTip(
        "Pick a draft file; the AI checks it against the funder's requirements and scores readiness.");
    auto* answer = named_button(QString::fromUtf8("\u2753  Answer a funder question"), "drafts_answer_btn");
    set_light_tone(answer);
    connect(compliance, &QPushButton::clicked, this, &DraftsTab::compliance_check_requested);
    connect(answer, &QPushButton::clicked, this, &DraftsTab::answer_question_requested);
    row2->addWidget(compliance);
    row2->addWidget(answer);
    row2->addStretch(1);
    layout->addLayout(row2);
}

void DraftsTab::show_section(Section section) {
    _load_drafts_into_ui();
    // A restore brings the library back too.
    if (section == Section::whole) m_library->reload_if_shown();
}

// Rebuilds the rows from the document. clearContents drops the old items but keeps the headings,
// and the table owns the new items once setItem has them.
void DraftsTab::_load_drafts_into_ui() {
    const Json drafts = m_ctx.document().records(Section::drafts);
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(drafts.size()));
    for (int r = 0; r < static_cast<int>(drafts.size()); ++r) {
        const Json& record = drafts[static_cast<std::size_t>(r)];
        for (int c = 0; c < m_table->columnCount(); ++c) {
            // The column's heading is also the record's key: the cell under "Title" shows the
            // record's "Title" value.
            const std::string key(DRAFTS_COLUMNS[static_cast<std::size_t>(c)]);
            auto* item = new QTableWidgetItem(QString::fromStdString(json_text(record, key)));
            item->setToolTip(item->text());
            m_table->setItem(r, c, item);
        }
    }
    // Widths depend on the texts just set, so the fitting comes after the last row.
    m_columns->refit();
}

void DraftsTab::_open_draft(int row) {
    // A reference is enough here: the path is copied out of the record before the desktop or a
    // dialog is called.
    const Json& drafts = m_ctx.document().records(Section::drafts);
    if (row < 0 || row >= static_cast<int>(drafts.size())) return;
    const QString path = QString::fromStdString(json_text(drafts[static_cast<std::size_t>(row)], "Path"));
    std::error_code ec;
    // With the error code a path that cannot be examined gives false instead of an exception. An
    // empty path, a folder and a deleted file thus all end in the warning below.
    if (!path.isEmpty() && std::filesystem::is_regular_file(_fs_path(path), ec)) {
        m_ctx.desktop().open_file(QFileInfo(path).absoluteFilePath());
        return;
    }
    m_ctx.dialogs().warning("Missing file", "That draft file no longer exists at:\n" + path);
}

// Asks first, then looks for the record again before removing it. The list is copied because the
// record is still needed after the dialog, when the document's own list may have changed.
void DraftsTab::_remove_draft() {
    const Json drafts = m_ctx.document().records(Section::drafts);
    const int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(drafts.size())) {
        m_ctx.dialogs().information("Remove draft", "Select a draft row first.");
        return;
    }
    const Json& record = drafts[static_cast<std::size_t>(row)];
    // The question names the draft by its title, else by its path, else by a fixed phrase.
    QString name = QString::fromStdString(json_text(record, "Title"));
    if (name.isEmpty()) name = QString::fromStdString(json_text(record, "Path"));
    if (name.isEmpty()) name = "this draft";
    const bool yes = m_ctx.dialogs().question(
        "Remove draft",
        QString::fromUtf8("Remove \u201c%1\u201d from the list?\n\n(The saved file on your computer is not deleted.)")
            .arg(name),
        false);
    if (!yes) return;
    // The question ran the event loop: a draft recorded meanwhile stays, and
    // only the one asked about goes.
    // `record` is in this function's own copy of the list.
    const Json& asked = record;
    const Json& now = m_ctx.document().records(Section::drafts);
    std::size_t index = static_cast<std::size_t>(row);
    // The old position is tried first, so of two identical records the selected one goes.
    // Otherwise the record is searched by value: if row 1 was asked about and a draft has since
    // been inserted at the front, the search finds it at index 2. If it is gone already, nothing
    // is removed.
    if (index >= now.size() || now[index] != asked) {
        const auto it = std::find(now.begin(), now.end(), asked);
        if (it == now.end()) return;
        index = static_cast<std::size_t>(it - now.begin());
    }
    m_ctx.document().remove_record(Section::drafts, index);
}

}  // namespace mireldev::ui

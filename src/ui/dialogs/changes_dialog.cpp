/*
 * Builds a table with one row per change and two check boxes in each row, one to apply the change
 * and one to dismiss it, and reports which rows carry which tick. Row r stands for lines[r]
 * throughout, so the indexes from ticked() and dismissed() fit the caller's vector. The check
 * states live only in the table items, so mouse clicks and the two setters pass through the same
 * itemChanged handler, which keeps a row from holding both ticks. With no changes the window
 * shrinks to a summary and a Close button.
 */
#include "ui/dialogs/changes_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mireldev::ui {

namespace {

// Only exactly 1 takes the singular: 1 gives "1 change", while 0 and 2 give "0 changes" and "2
// changes".
QString plural(int n, const QString& one, const QString& many) {
    return QString::number(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ChangesDialog::ChangesDialog(const std::vector<ChangeLine>& lines, int checked, int skipped, int unreadable,
                             QWidget* parent)
    : QDialog(parent) {
    setObjectName("changes_dialog");
    setWindowTitle("Changes on Grants.gov");
    resize(880, 520);
    auto* layout = new QVBoxLayout(this);

    // The summary is collected as separate sentences and joined with line breaks, so the notes on
    // unreadable and skipped entries appear only when their counts are above zero. With 2 lines
    // and 5 checked it begins "Grants.gov shows 2 changes across 5 pursued opportunities."
    QStringList text;
    if (lines.empty()) {
        text << "No changes on Grants.gov for the " + plural(checked, "opportunity", "opportunities") +
                    " in your pipeline.";
    } else {
        text << "Grants.gov shows " + plural(static_cast<int>(lines.size()), "change", "changes") + " across " +
                    plural(checked, "pursued opportunity", "pursued opportunities") + ".";
        text << "Tick each change to copy into your pipeline; nothing changes without a tick. Tick Dismiss for "
                "a change you have decided against: it is not listed again.";
    }
    if (unreadable > 0) {
        text << plural(unreadable, "opportunity", "opportunities") + " could not be read from Grants.gov.";
    }
    if (skipped > 0) {
        text << plural(skipped, "entry was", "entries were") +
                    " skipped: no Grants.gov opportunity id (added by hand or before MirelDev kept it).";
    }
    m_summary = new QLabel(text.join("\n"));
    m_summary->setObjectName("changes_summary");
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    m_table = new QTableWidget(static_cast<int>(lines.size()), 5);
    m_table->setObjectName("changes_table");
    m_table->setHorizontalHeaderLabels({"Entry", "What changed", "Old", "New", ""});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    // Grant titles are long: they wrap onto a second line rather than lose their end.
    m_table->setWordWrap(true);
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const ChangeLine& line = lines[static_cast<std::size_t>(r)];
        auto* entry = new QTableWidgetItem(line.entry);
        // The flags are set outright, leaving out ItemIsEditable; ItemIsUserCheckable is what lets
        // the user work the box.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
        entry->setToolTip(line.entry);
        m_table->setItem(r, 0, entry);
        m_table->setItem(r, 1, new QTableWidgetItem(line.what));
        auto* old_item = new QTableWidgetItem(line.old_text);
        old_item->setToolTip(line.old_text);
        m_table->setItem(r, 2, old_item);
        auto* new_item = new QTableWidgetItem(line.new_text);
        new_item->setToolTip(line.new_text);
        QFont bold = new_item->font();
        bold.setBold(true);
        new_item->setFont(bold);
        m_table->setItem(r, 3, new_item);
        auto* dismiss = new QTableWidgetItem("Dismiss");
        dismiss->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        dismiss->setCheckState(Qt::Unchecked);
        dismiss->setToolTip("Not wanted: leave the entry as it is and do not list this change again.");
        // The constant is also the column that dismissed(), set_dismissed() and the click handlers
        // look in, so it has to stay within the five columns created above.
        m_table->setItem(r, DISMISS_COLUMN, dismiss);
    }
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The Old and New columns start at a fixed width and can be dragged; the Entry column
    // stretches over whatever width is left.
    header->resizeSection(2, 170);
    header->resizeSection(3, 170);
    header->setSectionResizeMode(DISMISS_COLUMN, QHeaderView::ResizeToContents);
    // Row heights depend on where the text wraps, so they are worked out again whenever a column
    // changes width.
    connect(header, &QHeaderView::sectionResized, m_table, [this] { m_table->resizeRowsToContents(); });
    // A click anywhere on a line toggles its tick, not only on the box.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0 || column == DISMISS_COLUMN) return;  // the box itself toggles there
        // Setting the state here emits itemChanged, so a click on the line clears a Dismiss tick
        // just as a click on the box does.
        if (QTableWidgetItem* item = m_table->item(row, 0)) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });
    m_table->setVisible(!lines.empty());
    layout->addWidget(m_table, 1);

    auto* buttons = new QDialogButtonBox;
    if (!lines.empty()) {
        // Without changes this button is not created, so m_apply stays null and apply_button()
        // returns null.
        m_apply = buttons->addButton("Apply ticked changes", QDialogButtonBox::AcceptRole);
        m_apply->setObjectName("apply_changes_btn");
        m_apply->setEnabled(false);
        // A change is either applied or dismissed: ticking one clears the other.
        connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
            if (item->checkState() == Qt::Checked && (item->column() == 0 || item->column() == DISMISS_COLUMN)) {
                QTableWidgetItem* other = m_table->item(item->row(), item->column() == 0 ? DISMISS_COLUMN : 0);
                if (other && other->checkState() == Qt::Checked) other->setCheckState(Qt::Unchecked);
            }
            // A dismissal alone is enough to accept the dialog, since the caller has to act on
            // that list too.
            m_apply->setEnabled(!ticked().empty() || !dismissed().empty());
        });
    }
    // Close and Cancel both carry the reject role, so the one rejected connection below serves
    // either.
    QPushButton* close = buttons->addButton(lines.empty() ? QDialogButtonBox::Close : QDialogButtonBox::Cancel);
    close->setObjectName("close_changes_btn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (lines.empty()) resize(520, 160);
}

// Rows are scanned from top to bottom, which gives ascending indexes: ticks on rows 2 and 0 return
// {0, 2}.
std::vector<int> ChangesDialog::ticked() const {
    std::vector<int> out;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem* item = m_table->item(r, 0);
        if (item && item->checkState() == Qt::Checked) out.push_back(r);
    }
    return out;
}

// An index outside the table finds no item and is ignored. Ticking a dismissed row clears its
// Dismiss box through the itemChanged handler.
void ChangesDialog::set_ticked(int index, bool on) {
    if (QTableWidgetItem* item = m_table->item(index, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> ChangesDialog::dismissed() const {
    std::vector<int> out;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem* item = m_table->item(r, DISMISS_COLUMN);
        if (item && item->checkState() == Qt::Checked) out.push_back(r);
    }
    return out;
}

void ChangesDialog::set_dismissed(int index, bool on) {
    if (QTableWidgetItem* item = m_table->item(index, DISMISS_COLUMN)) {
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace mireldev::ui

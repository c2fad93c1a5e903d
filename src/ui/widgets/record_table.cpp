/*
 * Shows one list of the document as an editable table and writes the whole list back when a cell
 * changes. _records_load() fills the rows with StoredCell items, which remember what the text
 * alone cannot tell. _records_sync() rebuilds the list from the rows, using those items to restore
 * untouched values and keys without a column. Adding and removing rows call it directly. While the
 * table is being filled, m_loading and blocked signals keep half-built rows from reaching the
 * document.
 */
#include "ui/widgets/record_table.h"

#include "core/records/records.h"
#include "ui/text_conv.h"
#include "ui/widgets/choice_delegate.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace mireldev::ui {

namespace {
QStringList options_of(std::span<const std::string_view> options) {
    QStringList out;
    for (const auto o : options) out << qs(o);
    return out;
}

// A cell as it was loaded. A value that is not text (a number, true/false,
// null, a list) is shown as text but written back as it was stored until the
// user edits that very cell. The first cell of a row also keeps its record,
// so keys that have no column survive the write-back of the whole list.
class StoredCell final : public QTableWidgetItem {
public:
    explicit StoredCell(const QString& text) : QTableWidgetItem(text), shown(text) {}
    // The base clone() would return a plain item and lose the stored value and record.
    QTableWidgetItem* clone() const override { return new StoredCell(*this); }

    // The text as first put in the cell. A stored number 5 is written back as a number while the
    // text still equals this; edited to 6, it is written as the string "6".
    QString shown;
    Json value;         // the stored value; null when it was text or absent
    // A flag of its own, because a stored null leaves `value` looking the same as in a text cell.
    bool keep = false;  // write `value` back while the text is unchanged
    Json record;        // first column only: the record as loaded
};
}  // namespace

RecordTable::RecordTable(AppContext& ctx, std::string key, std::span<const std::string_view> columns, QWidget* parent,
                         int stretch_column, QString noun)
    : QTableWidget(parent),
      m_ctx(ctx),
      m_key(std::move(key)),
      m_noun(std::move(noun)),
      m_columns(columns.begin(), columns.end()) {
    setObjectName(qs(m_key) + "_table");
    setColumnCount(static_cast<int>(m_columns.size()));
    QStringList headers;
    for (const auto& c : m_columns) headers << qs(c);
    setHorizontalHeaderLabels(headers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);  // row i must stay record i
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(36);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    // Parented to the table because setItemDelegate() does not take ownership. The column
    // delegates set below take precedence over it.
    setItemDelegate(new WholeCellDelegate(this));
    for (int col = 0; col < columnCount(); ++col) {
        const auto options = record_choices(m_key, m_columns[static_cast<std::size_t>(col)]);
        if (options.empty()) continue;
        setItemDelegateForColumn(col, new ChoiceDelegate(options_of(options), qs(m_key) + "_choice", this));
        setColumnWidth(col, 150);
    }
    // Connected after the set-up above. Each cell change rewrites the full list, so code that
    // changes several cells blocks signals and syncs once at the end.
    connect(this, &QTableWidget::itemChanged, this, [this] { _records_sync(); });
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { _records_open_link(row); });
    // One click on a drop-down cell opens it.
    connect(this, &QTableWidget::clicked, this, [this](const QModelIndex& index) {
        if (is_choice_column(index.column())) edit(index);
    });
}

// Accepts any column number, including the -1 of an invalid index, before it indexes m_columns.
bool RecordTable::is_choice_column(int column) const {
    return column >= 0 && column < static_cast<int>(m_columns.size()) &&
           !record_choices(m_key, m_columns[static_cast<std::size_t>(column)]).empty();
}

void RecordTable::_records_put(int row, int column, const QString& value) {
    QString text = value;
    const auto options = record_choices(m_key, m_columns[static_cast<std::size_t>(column)]);
    // A choice cell never starts out empty when its options have a non-empty first entry: a
    // missing value takes that entry, and the next sync writes it to the document.
    if (text.isEmpty() && !options.empty()) text = qs(options.front());
    // The table owns the new item and deletes the one it replaces.
    setItem(row, column, new StoredCell(text));
}

QString RecordTable::_records_cell_text(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

void RecordTable::_records_load() {
    const Json list = m_ctx.document().list(m_key);
    m_loading = true;
    {
        // Silences the table's own itemChanged, which would start a sync with only some rows
        // filled. The model still notifies the view, so the cells are drawn.
        const QSignalBlocker quiet(this);
        setUpdatesEnabled(false);
        clearContents();
        setRowCount(static_cast<int>(list.size()));
        int row = 0;
        for (const auto& rec : list) {
            for (int col = 0; col < columnCount(); ++col) {
                const std::string& name = m_columns[static_cast<std::size_t>(col)];
                // An entry that is not an object still gets a row, with its cells filled as if
                // every column were missing, so rows and list entries line up after a load.
                const auto found = rec.is_object() ? rec.find(name) : rec.end();
                const bool stored = found != rec.end();
                _records_put(row, col, stored ? qs(record_cell_text(*found)) : QString());
                // The cast holds because _records_put() has just placed a StoredCell here.
                auto* cell = static_cast<StoredCell*>(item(row, col));
                if (stored && !found->is_string()) {
                    cell->value = *found;
                    cell->keep = true;
                }
                if (col == 0 && rec.is_object()) cell->record = rec;
            }
            ++row;
        }
        setUpdatesEnabled(true);
    }
    m_loading = false;
}

void RecordTable::_records_sync() {
    if (m_loading) return;
    Json list = Json::array();
    for (int row = 0; row < rowCount(); ++row) {
        Json rec = Json::object();
        Json shown = Json::object();
        for (int col = 0; col < columnCount(); ++col) {
            const std::string& name = m_columns[static_cast<std::size_t>(col)];
            const QString text = _records_cell_text(this, row, col);
            // Kept beside `rec` as plain text, since a kept value such as a number or null may
            // differ from what the user sees.
            shown[name] = text.toStdString();
            const auto* cell = dynamic_cast<const StoredCell*>(item(row, col));
            rec[name] = (cell && cell->keep && text == cell->shown) ? cell->value : shown[name];
        }
        // Judged by what the row shows: a row the user has emptied goes.
        if (record_is_blank(shown)) continue;
        // Brings back the keys that have no column. The contains() check lets the cells win: a
        // record loaded with an extra key keeps it, while a title edited in the table is not
        // overwritten by the loaded one.
        if (const auto* first = dynamic_cast<const StoredCell*>(item(row, 0)); first && first->record.is_object()) {
            for (const auto& [name, value] : first->record.items()) {
                if (!rec.contains(name)) rec[name] = value;
            }
        }
        list.push_back(std::move(rec));
    }
    {
        // The page this table sits on shows what it wrote already.
        const Document::Origin self(m_ctx.document(), parentWidget());
        m_ctx.document().set_list(m_key, std::move(list));
    }
}

// Appends a row and syncs once, after all its cells exist. If record_is_blank() judges the new row
// blank, it stays on screen but out of the document until an edit gives it content. Keys in
// `defaults` that match no column are not used.
void RecordTable::_records_add(const Json& defaults) {
    m_loading = true;
    {
        const QSignalBlocker quiet(this);
        const int row = rowCount();
        insertRow(row);
        for (int col = 0; col < columnCount(); ++col) {
            _records_put(row, col, qs(json_text(defaults, m_columns[static_cast<std::size_t>(col)])));
        }
    }
    m_loading = false;
    _records_sync();
}

QString RecordTable::row_label(int row) const {
    const QString label = _records_cell_text(this, row, 0).trimmed();
    return label.isEmpty() ? QStringLiteral("this row") : label;
}

void RecordTable::_records_remove() {
    // currentRow() is -1 when no cell is current.
    const int row = currentRow();
    if (row < 0 || row >= rowCount()) {
        m_ctx.dialogs().information("Remove", "Select a row first, then remove it.");
        return;
    }
    const QString label = row_label(row);
    const bool yes = m_ctx.dialogs().question("Remove " + m_noun,
                                              "Permanently remove " + m_noun + QString::fromUtf8(" \u201c") + label +
                                                  QString::fromUtf8("\u201d? This cannot be undone."),
                                              false);
    if (!yes) return;
    // The table may have been reloaded while the question was open: only the
    // row that was asked about goes.
    if (row >= rowCount() || row_label(row) != label) return;
    // Removing a row does not emit itemChanged, so the sync has to be called here.
    removeRow(row);
    _records_sync();
}

// Goes through the columns from left to right, skipping drop-downs, and opens the first word that
// starts with "http". Later matches in the row are ignored, and a row without one does nothing.
void RecordTable::_records_open_link(int row) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int col = 0; col < columnCount(); ++col) {
        if (is_choice_column(col)) continue;
        const auto pieces = _records_cell_text(this, row, col).split(blanks, Qt::SkipEmptyParts);
        for (const auto& piece : pieces) {
            if (piece.startsWith("http")) {
                m_ctx.desktop().open_url(piece);
                return;
            }
        }
    }
}

// Returns a null Json when no row is current, so callers must check before reading keys. The
// record holds the column texts as shown: numbers come back as strings, and keys without a column
// are absent.
Json RecordTable::_selected_record() const {
    const int row = currentRow();
    if (row < 0 || row >= rowCount()) return nullptr;
    Json rec = Json::object();
    for (int col = 0; col < columnCount(); ++col) {
        rec[m_columns[static_cast<std::size_t>(col)]] = _records_cell_text(this, row, col).toStdString();
    }
    return rec;
}

}  // namespace mireldev::ui

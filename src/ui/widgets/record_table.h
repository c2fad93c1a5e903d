#pragma once
// An editable grid bound to one list of records in the document (see
// core/records/records.h): row i shows record i, one column per field, and
// every committed edit, add and removal writes the whole list back from the
// table into the document. Drop-down columns come from RECORD_CHOICES.
// A stored value that is not text is shown as text and written back as it
// was until its cell is edited; keys without a column are kept. Loading never
// writes. The page holding the table reloads it when another changes the
// list, or the next write-back would undo that change.
//
//   auto* table = new RecordTable(ctx, "funders", FUNDER_COLUMNS, this);
//   table->_records_load();
#include "ui/app_context.h"

#include <QTableWidget>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev::ui {

class RecordTable final : public QTableWidget {
    Q_OBJECT
public:
    // `key`: the document key of the list; `columns`: the record keys, which
    // are also the headers; `stretch_column` fills the spare width; `noun`
    // names one record in the removal question.
    RecordTable(AppContext& ctx, std::string key, std::span<const std::string_view> columns, QWidget* parent,
                int stretch_column = 0, QString noun = QStringLiteral("row"));

    const std::string& key() const { return m_key; }

    // Refills the table from the document without writing anything back.
    void _records_load();
    // Writes the rows into the document (blank rows dropped).
    void _records_sync();
    // Appends a row holding `defaults` (column title -> text; a drop-down
    // column without one shows its first option), then writes back. The new
    // row is neither selected nor scrolled to.
    void _records_add(const Json& defaults = Json::object());
    // Asks, No being the default, then removes the current row and writes back.
    void _records_remove();
    // Opens the first http(s) word of the row's free-text cells.
    void _records_open_link(int row);
    // The current row as a record, or null when no row is current.
    Json _selected_record() const;
    // The text of a cell; "" where there is no item.
    static QString _records_cell_text(const QTableWidget* table, int row, int column);

private:
    void _records_put(int row, int column, const QString& value);
    bool is_choice_column(int column) const;
    QString row_label(int row) const;

    AppContext& m_ctx;
    std::string m_key;
    QString m_noun;
    std::vector<std::string> m_columns;
    bool m_loading = false;
};

}  // namespace mireldev::ui

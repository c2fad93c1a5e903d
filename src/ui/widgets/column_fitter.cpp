#include "ui/widgets/column_fitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace mireldev::ui {

ColumnFitter::ColumnFitter(QTableView* table, int stretch_column, int stretch_min, std::vector<ColumnLimit> limits)
    : QObject(table),
      m_table(table),
      m_stretch(stretch_column),
      m_stretch_min(stretch_min),
      m_limits(std::move(limits)) {
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    table->installEventFilter(this);
    m_viewport = table->viewport();
    m_viewport->installEventFilter(this);
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event) {
    // The style sheet's cell padding is known once the table is polished; the
    // room to share, once the viewport has its new size. (Compared by
    // address only: the table may be half destroyed when its viewport goes.)
    if ((event->type() == QEvent::Polish && watched == m_table) ||
        (event->type() == QEvent::Resize && watched == m_viewport)) {
        refit();
    }
    return false;
}

void ColumnFitter::refit() {
    QHeaderView* header = m_table->horizontalHeader();
    // QTableView hides the public base-class hint.
    const QAbstractItemView* view = m_table;
    std::vector<int> widths;
    int used = 0;
    for (const ColumnLimit& limit : m_limits) {
        const int wanted = std::max(view->sizeHintForColumn(limit.column), header->sectionSizeHint(limit.column));
        widths.push_back(std::clamp(wanted, limit.min, std::max(limit.min, limit.max)));
        used += widths.back();
    }
    // Columns neither listed nor stretching keep their width.
    for (int c = 0; c < header->count(); ++c) {
        const bool listed =
            std::any_of(m_limits.begin(), m_limits.end(), [c](const ColumnLimit& l) { return l.column == c; });
        if (!listed && c != m_stretch) used += header->sectionSize(c);
    }
    int missing = m_stretch_min - (m_table->viewport()->width() - used);
    for (std::size_t i = 0; i < m_limits.size() && missing > 0; ++i) {
        const int give = std::min(missing, widths[i] - m_limits[i].min);
        widths[i] -= give;
        missing -= give;
    }
    for (std::size_t i = 0; i < m_limits.size(); ++i) m_table->setColumnWidth(m_limits[i].column, widths[i]);
}

}  // namespace mireldev::ui

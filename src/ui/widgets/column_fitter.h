#pragma once
// Sizes a table's columns to their contents within limits, leaving one
// stretching column (the title) at least a minimum width: when the table is
// too narrow, the listed columns give up width first, in the order listed,
// down to their own minimum. It refits whenever the table is resized and
// whenever refit() is called after the rows change.
#include <QObject>
#include <vector>

class QTableView;

namespace mireldev::ui {

struct ColumnLimit {
    int column;
    int min;
    int max;
};

class ColumnFitter final : public QObject {
    Q_OBJECT
public:
    // `limits` are listed in the order in which they shrink. The table owns
    // the fitter.
    ColumnFitter(QTableView* table, int stretch_column, int stretch_min, std::vector<ColumnLimit> limits);

    void refit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_table;
    QObject* m_viewport = nullptr;
    int m_stretch;
    int m_stretch_min;
    std::vector<ColumnLimit> m_limits;
};

}  // namespace mireldev::ui

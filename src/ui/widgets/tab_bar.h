#pragma once
// A tab bar that measures each title once. The titles start with colour
// emoji, and measuring such a glyph decodes its bitmap again every time;
// Qt measures every title at each layout of the bar (every resize, size
// hint and restyle), which made the bar the largest single cost of showing
// the window. The measure depends only on what the key holds, and the whole
// cache is dropped when the style or font changes.
#include <QHash>
#include <QTabBar>
#include <QTabWidget>

namespace mireldev::ui {

class TabBar final : public QTabBar {
public:
    using QTabBar::QTabBar;
    QSize tabSizeHint(int index) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable QHash<QString, QSize> m_sizes;
};

// A QTabWidget whose bar is a TabBar.
class TabWidget final : public QTabWidget {
public:
    explicit TabWidget(QWidget* parent = nullptr);
};

}  // namespace mireldev::ui

#pragma once
// A tab bar that shapes each title as seldom as it can. The titles start
// with colour emoji, and Qt loads such a glyph's bitmap again each time it
// lays the text out: the stock bar does so at every measure of every tab
// (every resize, size hint and restyle) and again each time it describes a
// tab to the style (it lays the title out to elide it, even with eliding
// off). That made the bar the largest single cost of showing the window.
//
// Here a tab's measure is kept until what it depends on changes, and the
// style is given the title as it stands unless the bar elides. What the
// stock bar tracks privately for the style (the tab under the pointer, the
// pressed tab, the first and last visible tab) is tracked here the same way.
#include <QHash>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

namespace mireldev::ui {

class TabBar final : public QTabBar {
public:
    using QTabBar::QTabBar;
    QSize tabSizeHint(int index) const override;
    // The description this bar gives the style, and the one Qt's own bar
    // would give, for comparison.
    QStyleOptionTab described(int index) const;
    QStyleOptionTab stock_option(int index) const;

protected:
    void initStyleOption(QStyleOptionTab* option, int index) const override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void set_hover(int index);
    QString shown_text(int index, const QStyleOptionTab& option) const;

    mutable QHash<QString, QSize> m_sizes;
    mutable QHash<QString, QString> m_elided;
    int m_hover = -1;
    int m_pressed = -1;
};

// A QTabWidget whose bar is a TabBar.
class TabWidget final : public QTabWidget {
public:
    explicit TabWidget(QWidget* parent = nullptr);
};

}  // namespace mireldev::ui

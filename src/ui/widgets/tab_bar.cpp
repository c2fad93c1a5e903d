/*
 * Answers the two things asked of a tab bar again and again, a tab's size and its description for
 * the style, from caches and tracked state. Sizes and elided titles are stored under text keys
 * built from their inputs, so a changed input misses the cache and is measured afresh. The mouse
 * and hover handlers let QTabBar act first, then record the hovered and pressed tabs, which
 * initStyleOption turns into state flags. changeEvent empties both caches for changes the keys do
 * not hold.
 */
#include "ui/widgets/tab_bar.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QStyle>

namespace mireldev::ui {

// The title comes last in the key, so a "|" inside it cannot be taken for a separator. A current
// tab "Agent" with icon key 0, shape 0, document mode off and 16 pixel icons gives
// "1|0|0|0|16|Agent".
QSize TabBar::tabSizeHint(int index) const {
    // Everything the bar's own measure reads that can differ between tabs
    // or over time; the rest (style, font) clears the cache when it changes.
    const QString key = QString::number(index == currentIndex() ? 1 : 0) + QLatin1Char('|') +
                        QString::number(tabIcon(index).cacheKey()) + QLatin1Char('|') +
                        QString::number(static_cast<int>(shape())) + QLatin1Char('|') +
                        QString::number(documentMode() ? 1 : 0) + QLatin1Char('|') +
                        QString::number(iconSize().width()) + QLatin1Char('|') + tabText(index);
    auto it = m_sizes.constFind(key);
    if (it != m_sizes.constEnd()) return *it;
    const QSize size = QTabBar::tabSizeHint(index);
    m_sizes.insert(key, size);
    return size;
}

QStyleOptionTab TabBar::described(int index) const {
    QStyleOptionTab option;
    initStyleOption(&option, index);
    return option;
}

QStyleOptionTab TabBar::stock_option(int index) const {
    QStyleOptionTab option;
    // The qualified call bypasses the override below, whereas described() reaches it through
    // virtual dispatch.
    QTabBar::initStyleOption(&option, index);
    return option;
}

void TabBar::initStyleOption(QStyleOptionTab* option, int index) const {
    // A dragged tab changes the positions in ways only the stock bar knows.
    if (isMovable() || !option || index < 0 || index >= count()) {
        QTabBar::initStyleOption(option, index);
        return;
    }
    option->initFrom(this);
    // initFrom describes the whole bar, so its focus and hover flags would mark each tab; they are
    // cleared here and set again for the one tab they belong to.
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->rect = tabRect(index);
    option->row = 0;
    const int current = currentIndex();
    if (index == m_pressed) option->state |= QStyle::State_Sunken;
    if (index == current) option->state |= QStyle::State_Selected;
    if (index == current && hasFocus()) option->state |= QStyle::State_HasFocus;
    if (!isTabEnabled(index)) option->state &= ~QStyle::State_Enabled;
    if (isActiveWindow()) option->state |= QStyle::State_Active;
    if (index == m_hover) option->state |= QStyle::State_MouseOver;
    option->shape = shape();
    const QColor colour = tabTextColor(index);
    // An invalid colour means none was set for this tab, and the bar's palette stands.
    if (colour.isValid()) option->palette.setColor(foregroundRole(), colour);
    option->icon = tabIcon(index);
    option->iconSize = iconSize();
    const QWidget* left = tabButton(index, QTabBar::LeftSide);
    const QWidget* right = tabButton(index, QTabBar::RightSide);
    option->leftButtonSize = left ? left->size() : QSize();
    option->rightButtonSize = right ? right->size() : QSize();
    option->documentMode = documentMode();
    // Neighbours go by index: with tab 2 current, tab 1 gets NextIsSelected, tab 3
    // PreviousIsSelected, and tab 2 itself NotAdjacent.
    if (index > 0 && index - 1 == current) {
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    } else if (index + 1 < count() && index + 1 == current) {
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    } else {
        option->selectedPosition = QStyleOptionTab::NotAdjacent;
    }
    // Hidden tabs do not count as ends. Of four tabs with tab 0 hidden, first is 1 and last is 3,
    // so tab 1 is Beginning, 2 Middle and 3 End.
    int first = -1;
    int last = -1;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i)) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (index == first) {
        option->position = index == last ? QStyleOptionTab::OnlyOneTab : QStyleOptionTab::Beginning;
    } else {
        option->position = index == last ? QStyleOptionTab::End : QStyleOptionTab::Middle;
    }
    if (const auto* tabs = qobject_cast<const QTabWidget*>(parentWidget())) {
        option->features |= QStyleOptionTab::HasFrame;
        if (tabs->cornerWidget(Qt::TopLeftCorner) || tabs->cornerWidget(Qt::BottomLeftCorner)) {
            option->cornerWidgets |= QStyleOptionTab::LeftCornerWidget;
        }
        if (tabs->cornerWidget(Qt::TopRightCorner) || tabs->cornerWidget(Qt::BottomRightCorner)) {
            option->cornerWidgets |= QStyleOptionTab::RightCornerWidget;
        }
    }
    option->tabIndex = index;
    // Must stay last: shown_text hands this option to the style to measure the text area, which
    // depends on the shape, icon and button sizes filled in above.
    option->text = shown_text(index, *option);
}

QString TabBar::shown_text(int index, const QStyleOptionTab& option) const {
    QString text = tabText(index);
    // Not eliding, the stock bar lays the title out only to hand it back whole.
    if (elideMode() == Qt::ElideNone) return text;
    const int width = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this).width();
    const QString key = QString::number(static_cast<int>(elideMode())) + QLatin1Char('|') + QString::number(width) +
                        QLatin1Char('|') + text;
    auto it = m_elided.constFind(key);
    if (it != m_elided.constEnd()) return *it;
    QString elided = fontMetrics().elidedText(text, elideMode(), width, Qt::TextShowMnemonic);
    m_elided.insert(key, elided);
    return elided;
}

void TabBar::set_hover(int index) {
    if (index == m_hover) return;
    // The old index may lie past the end if tabs were removed since it was recorded; -1 stands for
    // no tab.
    if (m_hover >= 0 && m_hover < count()) update(tabRect(m_hover));
    m_hover = index;
    if (m_hover >= 0) update(tabRect(m_hover));
}

bool TabBar::event(QEvent* event) {
    const bool handled = QTabBar::event(event);
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: set_hover(tabAt(static_cast<QHoverEvent*>(event)->position().toPoint())); break;
        case QEvent::HoverLeave:
        case QEvent::Leave: set_hover(-1); break;
        default: break;
    }
    return handled;
}

void TabBar::mousePressEvent(QMouseEvent* event) {
    QTabBar::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const int index = tabAt(event->position().toPoint());
    // A press on a disabled tab or on empty space records -1, so no tab is drawn sunken.
    m_pressed = index >= 0 && isTabEnabled(index) ? index : -1;
}

void TabBar::mouseReleaseEvent(QMouseEvent* event) {
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressed < 0) return;
    const int was = m_pressed;
    m_pressed = -1;
    // The base handler has already run and may have led to tabs being removed, hence the check
    // against count().
    if (was < count()) update(tabRect(was));
}

void TabBar::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LanguageChange:
        case QEvent::LayoutDirectionChange:
            // Emptied before the base call, because QTabBar lays its tabs out again there and
            // would otherwise be given the old sizes.
            m_sizes.clear();
            m_elided.clear();
            break;
        default: break;
    }
    QTabBar::changeEvent(event);
}

// Qt requires the bar to be replaced before any tab is added, so this belongs in the constructor.
TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new TabBar(this)); }

}  // namespace mireldev::ui

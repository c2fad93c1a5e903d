#include "ui/widgets/tab_bar.h"

#include <QEvent>

namespace mireldev::ui {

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

void TabBar::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LanguageChange:
        case QEvent::LayoutDirectionChange: m_sizes.clear(); break;
        default: break;
    }
    QTabBar::changeEvent(event);
}

TabWidget::TabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new TabBar(this)); }

}  // namespace mireldev::ui

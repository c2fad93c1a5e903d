#include "ui/widgets/tab_page.h"

namespace mireldev::ui {

TabPage::TabPage(QWidget* page, QWidget* parent) : QScrollArea(parent), m_page(page) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Where setWidget will put it; setWidget itself measures the page.
    page->setParent(viewport());
}

QSize TabPage::sizeHint() const {
    // The bound QScrollArea puts on its own hint, without measuring the page.
    if (!m_placed) {
        const int h = fontMetrics().height();
        return {36 * h, 24 * h};
    }
    return QScrollArea::sizeHint();
}

void TabPage::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        setWidget(m_page);
    }
    QScrollArea::showEvent(event);
}

}  // namespace mireldev::ui

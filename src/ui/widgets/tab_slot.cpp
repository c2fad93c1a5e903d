#include "ui/widgets/tab_slot.h"

#include <QVBoxLayout>

namespace mireldev::ui {

TabSlot::TabSlot(std::function<void()> on_first_need, QWidget* parent)
    : QWidget(parent), m_on_first_need(std::move(on_first_need)), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void TabSlot::ensure_built() {
    // Once only, even when building asks for the tab again.
    if (m_built || !m_on_first_need) return;
    m_built = true;
    auto build = std::move(m_on_first_need);
    m_on_first_need = nullptr;
    build();
}

void TabSlot::set_content(QWidget* content) {
    m_column->addWidget(content);
    // A child added to a visible parent stays hidden until shown; shown now,
    // it is laid out and painted in the same frame as the slot.
    if (isVisible()) content->show();
}

void TabSlot::showEvent(QShowEvent* event) {
    ensure_built();
    QWidget::showEvent(event);
}

}  // namespace mireldev::ui

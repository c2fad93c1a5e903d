#include "ui/widgets/wrapped_label.h"

#include <QEvent>

namespace mireldev::ui {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

int WrappedLabel::heightForWidth(int width) const {
    // setText is not virtual: a new text is noticed here.
    if (text() != m_for_text) {
        m_heights.clear();
        m_for_text = text();
    }
    auto it = m_heights.constFind(width);
    if (it != m_heights.constEnd()) return *it;
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange: m_heights.clear(); break;
        default: break;
    }
    QLabel::changeEvent(event);
}

}  // namespace mireldev::ui

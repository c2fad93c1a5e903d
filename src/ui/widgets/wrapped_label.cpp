/*
 * Breaks a label's text into lines with QTextLayout and draws those lines itself. A height
 * question passes from heightForWidth to text_height, which looks among the heights remembered per
 * width and calls lay_out when there is none. The layout holds the lines of one width at a time,
 * m_laid_at, so paintEvent calls lay_out too, to get the lines for the painted width.
 */
#include "ui/widgets/wrapped_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace mireldev::ui {

WrappedLabel::WrappedLabel(const QString& lead, const QString& rest, QWidget* parent)
    : QLabel(lead + rest, parent), m_lead(static_cast<int>(lead.size())) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Keeps the shaped text after a layout: painting draws it without
    // shaping it again.
    m_layout.setCacheEnabled(true);
}

QMargins WrappedLabel::margins() const {
    const QMargins m = contentsMargins();
    const int extra = margin();
    return m + QMargins(extra, extra, extra, extra);
}

int WrappedLabel::lay_out(int width) const {
    width = std::max(width, 1);
    // setText is not virtual: a new text is noticed here.
    if (text() != m_laid_text) {
        m_heights.clear();
        m_laid_at = -1;
    }
    // A remembered height is not enough here, since the caller may draw the lines: after layouts
    // at 200 and then 300, painting at 200 lays out again.
    if (width == m_laid_at) return m_heights.value(width);
    m_laid_text = text();
    m_layout.clearLayout();
    m_layout.setText(m_laid_text);
    m_layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(layoutDirection());
    m_layout.setTextOption(option);
    if (m_lead > 0) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        m_layout.setFormats({QTextLayout::FormatRange{0, m_lead, bold}});
    } else {
        m_layout.clearFormats();
    }
    qreal y = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
    m_laid_at = width;
    // Rounded up so the last line is not cut: 33.2 becomes 34.
    const int height = static_cast<int>(std::ceil(y));
    m_heights.insert(width, height);
    return height;
}

int WrappedLabel::text_height(int width) const {
    width = std::max(width, 1);
    // The remembered heights belong to m_laid_text and say nothing about a newer text.
    if (text() == m_laid_text) {
        auto it = m_heights.constFind(width);
        if (it != m_heights.constEnd()) return *it;
    }
    return lay_out(width);
}

int WrappedLabel::heightForWidth(int width) const {
    const QMargins m = margins();
    // With margins of 4 all round, a width of 200 wraps the text at 192, and a text height of 30
    // is reported as 38.
    return text_height(width - m.left() - m.right()) + m.top() + m.bottom();
}

void WrappedLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const int height = lay_out(area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    int top = area.top();
    const Qt::Alignment align = alignment();
    // In an area 50 high, a text 30 high moves down 10 when centred and 20 at the bottom.
    if (align & Qt::AlignVCenter) {
        top += (area.height() - height) / 2;
    } else if (align & Qt::AlignBottom) {
        top += area.height() - height;
    }
    m_layout.draw(&painter, QPointF(area.left(), top));
}

void WrappedLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LayoutDirectionChange:
            m_heights.clear();
            // No real width matches -1, as lay_out raises widths to at least 1.
            m_laid_at = -1;
            break;
        default: break;
    }
    QLabel::changeEvent(event);
}

}  // namespace mireldev::ui

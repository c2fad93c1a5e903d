#pragma once
// A word-wrapped label that lays its text out itself, once per width. A
// layout asks a wrapping label for its height at several widths each time
// it is arranged, and QLabel lays the text out again for every question; a
// rich-text QLabel builds and lays out a whole document each time. The
// Agent tab's two notes made that the largest part of showing the window.
//
// The text is plain, with an optional lead shown in bold (a title followed
// by its sentence); text() holds both, as a reader would say them.
#include <QHash>
#include <QLabel>
#include <QTextLayout>

namespace mireldev::ui {

class WrappedLabel final : public QLabel {
public:
    WrappedLabel(const QString& lead, const QString& rest, QWidget* parent = nullptr);

    // How many characters at the start of text() are shown in bold.
    int lead_length() const { return m_lead; }
    // QLabel keeps its own size hints; the height for a width it does not.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the text out `width` pixels wide and returns its height; the
    // layout is kept for painting.
    int lay_out(int width) const;
    int text_height(int width) const;
    QMargins margins() const;

    int m_lead;
    mutable QTextLayout m_layout;
    mutable int m_laid_at = -1;
    mutable QString m_laid_text;
    mutable QHash<int, int> m_heights;
};

}  // namespace mireldev::ui

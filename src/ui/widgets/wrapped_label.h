#pragma once
// A word-wrapped label that remembers its height for each width. A layout
// asks a wrapping label for its height at several widths each time it is
// arranged, and a rich-text label lays its whole document out again for
// every question: the Agent tab's two notes made that the largest part of
// showing the window. The answers hold until the text, font or style change.
#include <QHash>
#include <QLabel>

namespace mireldev::ui {

class WrappedLabel final : public QLabel {
public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable QString m_for_text;
    mutable QHash<int, int> m_heights;
};

}  // namespace mireldev::ui

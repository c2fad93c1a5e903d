#pragma once
// The frameless scroll area that holds a tab's page. Until the tab is first
// shown it neither measures nor lays out the page, so a tab the user has not
// opened costs nothing at start-up beyond building its widgets: the style
// sheet's polish and the text measuring of its widgets wait for its first
// show. The page is a child of the window from the start, so its controls
// can be found and filled before then.
#include <QScrollArea>

namespace mireldev::ui {

class TabPage final : public QScrollArea {
public:
    explicit TabPage(QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return m_page; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_page;
    bool m_placed = false;
};

}  // namespace mireldev::ui

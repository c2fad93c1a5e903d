#pragma once
// The page the tab bar holds for a tab that is built the first time it is
// needed. At start-up only the visible tab exists; the others are empty slots
// until their first show (or until someone asks for the tab), so a tab the
// user does not open costs nothing at all.
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace mireldev::ui {

class TabSlot final : public QWidget {
public:
    // `on_first_need` builds the tab and hands it back through set_content.
    explicit TabSlot(std::function<void()> on_first_need, QWidget* parent = nullptr);

    // Builds the tab now unless it exists.
    void ensure_built();
    // True from the moment building starts.
    bool built() const { return m_built; }
    // Takes `content` as the slot's only child and shows it when the slot
    // is showing.
    void set_content(QWidget* content);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_on_first_need;
    QVBoxLayout* m_column;
    bool m_built = false;
};

}  // namespace mireldev::ui

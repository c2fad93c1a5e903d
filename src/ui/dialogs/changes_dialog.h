#pragma once
// What Grants.gov changed about the pursued opportunities: one line per
// change (entry, what changed, old and new) with a tick each and a Dismiss
// box, none ticked at first. It edits nothing itself; the caller applies the
// ticked changes and sets the dismissed ones aside.
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace mireldev::ui {

struct ChangeLine {
    QString entry;
    QString what;
    QString old_text;
    QString new_text;
};

class ChangesDialog final : public QDialog {
    Q_OBJECT
public:
    // `checked`: entries fetched again; `skipped`: open entries without a
    // Grants.gov opportunity id; `unreadable`: opportunities the service did
    // not give.
    ChangesDialog(const std::vector<ChangeLine>& lines, int checked, int skipped, int unreadable,
                  QWidget* parent = nullptr);

    // Indexes into `lines` of the ticked changes, in order.
    std::vector<int> ticked() const;
    void set_ticked(int index, bool on);
    // Indexes of the changes the user has decided against, in order.
    std::vector<int> dismissed() const;
    void set_dismissed(int index, bool on);

    static constexpr int DISMISS_COLUMN = 4;

    QTableWidget* table() const { return m_table; }
    QPushButton* apply_button() const { return m_apply; }
    QLabel* summary() const { return m_summary; }

private:
    QTableWidget* m_table = nullptr;
    QPushButton* m_apply = nullptr;
    QLabel* m_summary = nullptr;
};

}  // namespace mireldev::ui

#pragma once
// Details of one pipeline entry: the required-documents checklist and free
// notes / tasks. It edits nothing itself; the caller reads the result.
#include "core/util/json.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QPlainTextEdit;

namespace mireldev::ui {

class ChecklistDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ChecklistDialog(const Json& entry, QWidget* parent = nullptr);

    // Every CHECKLIST_ITEMS text -> its box's state, in checklist order.
    Json checklist() const;
    // The notes / tasks text, trimmed.
    std::string tasks() const;
    // Number of ticked boxes.
    int done() const;

    const std::vector<QCheckBox*>& boxes() const { return m_boxes; }
    QPlainTextEdit* tasks_box() const { return m_tasks; }

private:
    std::vector<QCheckBox*> m_boxes;
    QPlainTextEdit* m_tasks;
};

}  // namespace mireldev::ui

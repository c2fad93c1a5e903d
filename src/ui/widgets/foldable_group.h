#pragma once
// A group box that folds to its title: its check indicator is drawn as a
// disclosure arrow, and clearing it hides the group's body.
class QGroupBox;
class QWidget;

namespace mireldev::ui {

// Makes `group` foldable around `body` (its one child widget), starting open
// or folded. Its toggled(bool) signal reports each change.
void make_foldable(QGroupBox* group, QWidget* body, bool open);

}  // namespace mireldev::ui

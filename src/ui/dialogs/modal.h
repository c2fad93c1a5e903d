#pragma once
// Every dialog of our own runs modally through here, so that tests can act
// on a dialog (tick, type, press a button) instead of blocking on it.
#include <functional>

class QDialog;

namespace mireldev::ui {

// Runs the dialog and returns its result code.
using ModalRunner = std::function<int(QDialog&)>;

// Runs `dialog` modally with the current runner (by default QDialog::exec).
int run_modal(QDialog& dialog);

// Replaces the runner; an empty one restores exec. Returns the previous one.
ModalRunner set_modal_runner(ModalRunner runner);

}  // namespace mireldev::ui

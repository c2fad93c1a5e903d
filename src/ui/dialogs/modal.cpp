#include "ui/dialogs/modal.h"

#include <QDialog>

namespace mireldev::ui {

namespace {
ModalRunner& current() {
    static ModalRunner runner;
    return runner;
}
}  // namespace

int run_modal(QDialog& dialog) {
    // A copy: the runner may replace itself while a dialog is open.
    const ModalRunner runner = current();
    return runner ? runner(dialog) : dialog.exec();
}

ModalRunner set_modal_runner(ModalRunner runner) {
    ModalRunner previous = std::move(current());
    current() = std::move(runner);
    return previous;
}

}  // namespace mireldev::ui

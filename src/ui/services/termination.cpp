#include "ui/services/termination.h"

#include "core/platform/platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

namespace mireldev::ui {

void close_on_termination_request(QWidget& window) {
    const int fd = platform::termination_request_fd();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
        // Once is enough; a second request ends the program at once.
        notifier->setEnabled(false);
        window.close();
        // A dialog may still be open over the window: leave its loop too.
        QCoreApplication::exit(0);
    });
}

}  // namespace mireldev::ui

#pragma once
// Drop-downs and spin boxes take the mouse wheel only while they have the
// keyboard focus. Otherwise a wheel notch over one of them, while the user
// scrolls a page, would change a setting or start a search; the wheel then
// scrolls the page under them instead. One filter on the application covers
// every tab and dialog, present and future.
#include <QObject>

class QApplication;

namespace mireldev::ui {

class WheelGuard final : public QObject {
    Q_OBJECT
public:
    // Installs the guard on `app` once; later calls do nothing.
    static void install(QApplication& app);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace mireldev::ui

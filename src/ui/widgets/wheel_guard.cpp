#include "ui/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace mireldev::ui {

namespace {

QWidget* guarded(QObject* object) {
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) return spin;
    return nullptr;
}

}  // namespace

void WheelGuard::install(QApplication& app) {
    if (app.findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app.installEventFilter(new WheelGuard(&app));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Wheel) return false;
    QWidget* widget = guarded(watched);
    if (!widget) return false;
    if (type == QEvent::Polish) {
        // With wheel focus a notch would first give the control the focus and
        // then change it; a click or Tab still gives it the focus.
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (widget->hasFocus()) return false;
    // Ignored and filtered: Qt hands the wheel on to the parent widgets, up to
    // the scroll area that holds the page.
    event->ignore();
    return true;
}

}  // namespace mireldev::ui

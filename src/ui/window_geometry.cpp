#include "ui/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace mireldev::ui {

QRect fit_window_geometry(const QRect& wanted, const QMargins& frame, const QRect& available, const QSize& minimum) {
    if (!available.isValid() || available.contains(wanted.marginsAdded(frame))) return wanted;
    const QRect inner = available.marginsRemoved(frame);
    const int width = std::max(std::min(wanted.width(), inner.width()), minimum.width());
    const int height = std::max(std::min(wanted.height(), inner.height()), minimum.height());
    // Right/bottom edge first, then left/top, so that a window larger than the
    // area keeps its title bar and left edge on screen.
    const int x = std::max(std::min(wanted.x(), inner.x() + inner.width() - width), inner.x());
    const int y = std::max(std::min(wanted.y(), inner.y() + inner.height() - height), inner.y());
    return {x, y, width, height};
}

QRect initial_window_geometry(const QRect& wanted, const QSize& minimum) {
    QScreen* screen = QGuiApplication::screenAt(wanted.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return wanted;
    // A title bar and thin borders, as most desktops draw them.
    const QMargins frame(8, 32, 8, 8);
    return fit_window_geometry(wanted, frame, screen->availableGeometry(), minimum);
}

}  // namespace mireldev::ui

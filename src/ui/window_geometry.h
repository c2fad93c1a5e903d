#pragma once
// Where the main window opens: its usual place and size when they fit the
// screen, otherwise the same window pulled onto the screen's free area.
#include <QMargins>
#include <QRect>
#include <QSize>

namespace mireldev::ui {

// `wanted` (frame excluded) when it, with `frame` around it, lies inside
// `available`. Otherwise the size is cut to what the area holds and the window
// moved just far enough to lie inside it; the size never falls below
// `minimum`, and a window larger than the area keeps its top-left corner on it.
QRect fit_window_geometry(const QRect& wanted, const QMargins& frame, const QRect& available, const QSize& minimum);

// `wanted` fitted to the free area of the screen it would open on (the
// primary screen when none holds its corner). Before the window is shown its
// frame is not known, so a typical title bar and border are allowed for.
QRect initial_window_geometry(const QRect& wanted, const QSize& minimum);

}  // namespace mireldev::ui

#pragma once
#include <QString>

namespace mireldev::ui {

// The light and dark themes. Both style the same selectors; exactly one is
// applied to the application at a time.
const QString& STYLESHEET();
const QString& STYLESHEET_DARK();

}  // namespace mireldev::ui

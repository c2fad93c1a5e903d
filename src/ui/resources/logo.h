#pragma once
#include <QIcon>
#include <QPixmap>

namespace mireldev::ui {

// The application logo: a 96 x 96 RGBA PNG kept in the program as base64, so
// the one-file build needs no resource beside it.
extern const char* const ICON_PNG_B64;

// The decoded logo; a null pixmap when the text cannot be decoded.
QPixmap logo_pixmap();
QIcon logo_icon();

}  // namespace mireldev::ui

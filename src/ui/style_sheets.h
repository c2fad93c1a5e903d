#pragma once
#include <QColor>
#include <QString>

class QApplication;
class QPushButton;

namespace mireldev::ui {

// The light and dark themes. Both style the same selectors; exactly one is
// applied to the application at a time.
const QString& STYLESHEET();
const QString& STYLESHEET_DARK();

// Sets the theme's style sheet and its link colour on the application.
void apply_theme(QApplication& app, bool dark);

// A colour of the theme's palette by its name in the sheets ("table_bg",
// "text", "link", ...); invalid for an unknown name.
QColor theme_colour(bool dark, const QString& name);

// A push button drawn light instead of red, for labels whose red emoji would
// vanish on the red face.
void set_light_tone(QPushButton* button);

// The WCAG contrast ratio of two colours, from 1 to 21.
double contrast_ratio(const QColor& a, const QColor& b);
// `text` itself when it reaches `minimum` against `background`; otherwise the
// same hue darkened or lightened just enough.
QColor readable_on(const QColor& text, const QColor& background, double minimum = 4.5);

}  // namespace mireldev::ui

#pragma once
// A push button with the object name tests and style sheets find it by.
#include <QPushButton>

namespace mireldev::ui {

inline QPushButton* named_button(const QString& text, const char* name, QWidget* parent = nullptr) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace mireldev::ui

#include "ui/widgets/foldable_group.h"

#include <QGroupBox>

namespace mireldev::ui {

void make_foldable(QGroupBox* group, QWidget* body, bool open) {
    // The style sheets draw the indicator of a foldable group as an arrow.
    group->setProperty("foldable", true);
    group->setCheckable(true);
    group->setChecked(open);
    body->setVisible(open);
    QObject::connect(group, &QGroupBox::toggled, body, &QWidget::setVisible);
}

}  // namespace mireldev::ui

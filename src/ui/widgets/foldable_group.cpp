#include "ui/widgets/foldable_group.h"

#include <QGroupBox>
#include <QLayout>

namespace mireldev::ui {

void make_foldable(QGroupBox* group, QWidget* body, bool open) {
    // The style sheets draw the indicator of a foldable group as an arrow.
    group->setProperty("foldable", true);
    group->setCheckable(true);
    group->setChecked(open);
    body->setVisible(open);
    QObject::connect(group, &QGroupBox::toggled, body, [group, body](bool on) {
        body->setVisible(on);
        // The page gives the room to its other parts at once, not only at
        // its next resize.
        group->updateGeometry();
        if (QWidget* page = group->parentWidget(); page && page->layout()) page->layout()->activate();
    });
}

}  // namespace mireldev::ui

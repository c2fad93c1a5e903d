#include "ui/tabs/awards_tab.h"

namespace mireldev::ui {

AwardsTab::AwardsTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) { setObjectName("awardsTab"); }

}  // namespace mireldev::ui

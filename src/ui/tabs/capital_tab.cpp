#include "ui/tabs/capital_tab.h"

namespace mireldev::ui {

CapitalTab::CapitalTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) { setObjectName("capitalTab"); }

}  // namespace mireldev::ui

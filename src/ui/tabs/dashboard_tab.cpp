#include "ui/tabs/dashboard_tab.h"

namespace mireldev::ui {

DashboardTab::DashboardTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("dashboardTab");
}

}  // namespace mireldev::ui

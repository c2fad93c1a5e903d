#include "ui/tabs/funders_tab.h"

namespace mireldev::ui {

FundersTab::FundersTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) { setObjectName("fundersTab"); }

}  // namespace mireldev::ui

#include "ui/tabs/drafts_tab.h"

namespace mireldev::ui {

DraftsTab::DraftsTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) { setObjectName("draftsTab"); }

}  // namespace mireldev::ui

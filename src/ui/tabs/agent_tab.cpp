#include "ui/tabs/agent_tab.h"

namespace mireldev::ui {

AgentTab::AgentTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) { setObjectName("agentTab"); }

}  // namespace mireldev::ui

#include "ui/tabs/pipeline_tab.h"

namespace mireldev::ui {

PipelineTab::PipelineTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) { setObjectName("pipelineTab"); }

}  // namespace mireldev::ui

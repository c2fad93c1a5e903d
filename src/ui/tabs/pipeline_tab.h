#pragma once
#include "ui/app_context.h"

#include <QWidget>

namespace mireldev::ui {

class PipelineTab final : public QWidget {
    Q_OBJECT
public:
    explicit PipelineTab(AppContext& ctx, QWidget* parent = nullptr);

private:
    AppContext& m_ctx;
};

}  // namespace mireldev::ui

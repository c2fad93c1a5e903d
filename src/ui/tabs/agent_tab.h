#pragma once
#include "ui/app_context.h"

#include <QWidget>

namespace mireldev::ui {

class AgentTab final : public QWidget {
    Q_OBJECT
public:
    explicit AgentTab(AppContext& ctx, QWidget* parent = nullptr);

private:
    AppContext& m_ctx;
};

}  // namespace mireldev::ui

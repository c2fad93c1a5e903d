#pragma once
#include "ui/app_context.h"

#include <QWidget>

namespace mireldev::ui {

class DraftsTab final : public QWidget {
    Q_OBJECT
public:
    explicit DraftsTab(AppContext& ctx, QWidget* parent = nullptr);

private:
    AppContext& m_ctx;
};

}  // namespace mireldev::ui

#pragma once
// The update check: silent at start, on demand from Settings. It never
// downloads or runs anything; it only opens an address in the browser.
#include "core/util/json.h"
#include "ui/app_context.h"
#include "ui/services/worker_registry.h"

#include <QObject>

namespace mireldev::ui {

class UpdateChecker final : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(AppContext& ctx, QObject* parent = nullptr);

    // The silent check: a dialog only when a newer version is not skipped.
    void check_silently();
    // The Settings button: always reports, and forgets a skipped version
    // when a newer one is found.
    void check_on_demand();

signals:
    // The on-demand check started (true) or reported (false).
    void on_demand_busy(bool busy);
    // The user agreed to close the program so the installer can run.
    void close_requested();

private:
    void start(void (UpdateChecker::*on_result)(const Json&), WorkerSlot* slot);
    void _on_update_available(const Json& result);
    void _on_manual_update_result(const Json& result);
    void _show_update_dialog(const Json& result, bool honour_skip);
    void _offer_close_for_update();

    AppContext& m_ctx;
    WorkerSlot m_silent;
    WorkerSlot m_manual;
};

}  // namespace mireldev::ui

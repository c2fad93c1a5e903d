/*
 * Runs the update check on a worker and turns its JSON result into dialogs. The silent and the
 * on-demand check share start() and the update dialog, but each has its own slot and result
 * handler. The document's "skip_update" value links them: the dialog stores a version there, the
 * silent path obeys it and the on-demand path clears it when a newer version is found.
 */
#include "ui/services/update_checker.h"

#include "core/constants.h"
#include "core/updates/update_check.h"
#include "ui/text_conv.h"
#include "workers/update_check_worker.h"

#include <QUrl>

namespace mireldev::ui {

namespace {
QString running_version() { return qs(std::string(APP_VERSION)); }
}  // namespace

UpdateChecker::UpdateChecker(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

// The handler comes as a member pointer so that both checks use the same wiring. `slot` is still
// held when the result arrives, so it must be a member, not a local.
void UpdateChecker::start(void (UpdateChecker::*on_result)(const Json&), WorkerSlot* slot) {
    m_ctx.workers().start_wired<workers::UpdateCheckWorker>(
        slot, m_ctx.service_hosts(),
        [this, on_result, slot](workers::UpdateCheckWorker* worker, QObject* sink) {
            WorkerRegistry::on_outcome(worker, sink, slot, &workers::UpdateCheckWorker::result,
                                       [this, on_result](const Json& result) { (this->*on_result)(result); });
        },
        running_version());
}

void UpdateChecker::check_silently() { start(&UpdateChecker::_on_update_available, &m_silent); }

void UpdateChecker::check_on_demand() {
    // Looks at the manual slot alone: a silent check still running doesn't block the button, while
    // a second press during a manual check does nothing.
    if (m_manual.busy()) return;
    emit on_demand_busy(true);
    start(&UpdateChecker::_on_manual_update_result, &m_manual);
}

void UpdateChecker::_on_update_available(const Json& result) {
    // "_error" isn't looked at here, so a silent check doesn't report a failure.
    if (json_bool(result, "_newer")) _show_update_dialog(result, true);
}

void UpdateChecker::_show_update_dialog(const Json& result, bool honour_skip) {
    const std::string version = feed_version(result);
    if (version.empty()) return;
    // Compares for equality, not order: with "2.1" skipped, a feed offering "2.1" stays quiet and
    // "2.2" is shown.
    if (honour_skip && version == json_text(m_ctx.document().data(), "skip_update")) return;

    QString address = qs(json_text(result, "url"));
    // Only a web address goes to the browser; anything else could start a program.
    const QString scheme = QUrl(address).scheme().toLower();
    // A refused address gives way to the download page, so the Download button still has somewhere
    // to lead.
    if (address.isEmpty() || (scheme != "http" && scheme != "https")) {
        address = qs(update_download_page(m_ctx.service_hosts()));
    }

    MessageSpec spec;
    spec.icon = MessageIcon::information;
    spec.title = "Update available";
    spec.text = QString::fromUtf8("MirelDev %1 is available \u2014 you have %2.").arg(qs(version), running_version());
    spec.informative = QString::fromStdString(json_text(result, "notes")).trimmed();
    spec.buttons = {{"Download", ButtonRole::accept},
                    {"Skip this version", ButtonRole::destructive},
                    {"Later", ButtonRole::reject}};
    const int choice = m_ctx.dialogs().ask(spec);
    // The numbers are positions in spec.buttons, so the order there must match these tests. Later
    // (2) and a box closed without a button (-1) store nothing, so a later silent check can offer
    // the version again.
    if (choice == 0) {
        m_ctx.desktop().open_url(address);
        _offer_close_for_update();
    } else if (choice == 1) {
        m_ctx.document().set_value("skip_update", version);
    }
}

void UpdateChecker::_offer_close_for_update() {
    MessageSpec spec;
    spec.icon = MessageIcon::information;
    spec.title = "Close MirelDev to finish the update?";
    spec.text = "Your browser is downloading the installer.";
    spec.informative =
        "Windows can't replace MirelDev while it's running, so the installer needs it closed. Close MirelDev now? "
        "Your work is saved either way - you can also close it later, before running the installer.";
    spec.buttons = {{"Close MirelDev", ButtonRole::accept}, {"Keep it open", ButtonRole::reject}};
    if (m_ctx.dialogs().ask(spec) == 0) emit close_requested();
}

void UpdateChecker::_on_manual_update_result(const Json& result) {
    // Sent before the dialogs, which block until answered, so listeners aren't left busy behind an
    // open box.
    emit on_demand_busy(false);
    const std::string error = json_text(result, "_error");
    if (!error.empty()) {
        MessageSpec spec;
        spec.icon = MessageIcon::warning;
        spec.title = "Couldn't check for updates";
        spec.text = "MirelDev couldn't reach the update server.";
        spec.informative =
            "You can check by hand at " + qs(update_download_page(m_ctx.service_hosts())) + "\n\nDetails: " + qs(error);
        spec.buttons = {{"OK", ButtonRole::accept}};
        m_ctx.dialogs().ask(spec);
        return;
    }
    if (json_bool(result, "_newer")) {
        // The skip is dropped before the dialog opens, because "Skip this version" may store it
        // again there; clearing afterwards would wipe that choice.
        if (!json_text(m_ctx.document().data(), "skip_update").empty()) {
            m_ctx.document().set_value("skip_update", "");
        }
        _show_update_dialog(result, false);
        return;
    }
    m_ctx.dialogs().information("You're up to date",
                                QString("MirelDev %1 is the latest version.").arg(running_version()));
}

}  // namespace mireldev::ui

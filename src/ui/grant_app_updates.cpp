// The update check: silent at start, on demand from Settings. The program
// never downloads or runs anything; it only opens an address in the browser.
#include "core/constants.h"
#include "core/updates/update_check.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/settings_tab.h"
#include "ui/text_conv.h"
#include "workers/update_check_worker.h"

#include <QPushButton>
#include <QUrl>

namespace mireldev::ui {

namespace {
QString running_version() { return qs(std::string(APP_VERSION)); }
}  // namespace

// Shared start of the silent and the manual check, which differ only in the member function that
// receives the result. The sink is the context object of the connection: Qt runs the lambda in the
// sink's thread and drops the connection when the sink is destroyed.
QThread* GrantApp::start_update_worker(void (GrantApp::*on_result)(const Json&)) {
    return m_workers->start_wired<workers::UpdateCheckWorker>(
        nullptr, service_hosts(),
        [this, on_result](workers::UpdateCheckWorker* worker, QObject* sink) {
            connect(worker, &workers::UpdateCheckWorker::result, sink,
                    [this, on_result](const Json& result) { (this->*on_result)(result); });
        },
        running_version());
}

void GrantApp::_check_for_updates() { _update_worker = start_update_worker(&GrantApp::_on_update_available); }

// Stays quiet unless a newer version was found; a failed check at start shows the user nothing.
void GrantApp::_on_update_available(const Json& result) {
    if (json_bool(result, "_newer")) _show_update_dialog(result, true);
}

// honour_skip is true for the silent check and false when the user asked by hand. Without a
// version number there is nothing to name or to skip, so no dialog appears.
void GrantApp::_show_update_dialog(const Json& result, bool honour_skip) {
    const std::string version = feed_version(result);
    if (version.empty()) return;
    // Only the exact version is skipped: after skipping 1.4.0 the user is still told about 1.4.1.
    if (honour_skip && version == json_text(m_cfg, "skip_update")) return;

    const Json hosts = json_object(m_cfg, "service_hosts");
    QString address = qs(json_text(result, "url"));
    // Only a web address goes to the browser; anything else could start a program.
    const QString scheme = QUrl(address).scheme().toLower();
    // An address with no scheme, or with one such as "file", is replaced by the download page, so
    // the Download button still leads somewhere.
    if (address.isEmpty() || (scheme != "http" && scheme != "https")) address = qs(update_download_page(hosts));

    MessageSpec spec;
    spec.icon = MessageIcon::information;
    spec.title = "Update available";
    spec.text = QString::fromUtf8("MirelDev %1 is available \u2014 you have %2.").arg(qs(version), running_version());
    spec.informative = QString::fromStdString(json_text(result, "notes")).trimmed();
    // The order is part of the logic: the answer is compared by position, 0 for Download and 1 for
    // Skip. Any other answer stores nothing, so the next check offers the version again.
    spec.buttons = {{"Download", ButtonRole::accept},
                    {"Skip this version", ButtonRole::destructive},
                    {"Later", ButtonRole::reject}};
    const int choice = m_dialogs->ask(spec);
    if (choice == 0) {
        m_desktop->open_url(address);
        _offer_close_for_update();
    } else if (choice == 1) {
        m_cfg["skip_update"] = version;
        save();
    }
}

// Asked only after Download. close() takes the normal way out through closeEvent, as if the user
// had closed the window.
void GrantApp::_offer_close_for_update() {
    MessageSpec spec;
    spec.icon = MessageIcon::information;
    spec.title = "Close MirelDev to finish the update?";
    spec.text = "Your browser is downloading the installer.";
    spec.informative =
        "Windows can't replace MirelDev while it's running, so the installer needs it closed. Close MirelDev now? "
        "Your work is saved either way - you can also close it later, before running the installer.";
    spec.buttons = {{"Close MirelDev", ButtonRole::accept}, {"Keep it open", ButtonRole::reject}};
    if (m_dialogs->ask(spec) == 0) close();
}

void GrantApp::_check_updates_clicked() {
    // A check still running is left to finish, as its result handler resets the button.
    if (_manual_update_worker && _manual_update_worker->isRunning()) return;
    // m_settings is null until the Settings tab is built. The call comes from that tab's own
    // button, so the tab exists by then; another caller would have to build it first.
    QPushButton* button = m_settings->update_btn();
    button->setEnabled(false);
    button->setText("Checking...");
    _manual_update_worker = start_update_worker(&GrantApp::_on_manual_update_result);
}

void GrantApp::_on_manual_update_result(const Json& result) {
    // The button is restored before anything else, since the paths below return at different
    // points and a dialog may stay open for long.
    QPushButton* button = m_settings->update_btn();
    button->setEnabled(true);
    button->setText("Check for updates");

    // An error is looked at first, so a failed check can never end in the "up to date" message.
    const std::string error = json_text(result, "_error");
    if (!error.empty()) {
        MessageSpec spec;
        spec.icon = MessageIcon::warning;
        spec.title = "Couldn't check for updates";
        spec.text = "MirelDev couldn't reach the update server.";
        spec.informative = "You can check by hand at " + qs(update_download_page(json_object(m_cfg, "service_hosts"))) +
                           "\n\nDetails: " + qs(error);
        spec.buttons = {{"OK", ButtonRole::accept}};
        m_dialogs->ask(spec);
        return;
    }
    if (json_bool(result, "_newer")) {
        // Asking by hand withdraws an earlier skip, in the file too, so later silent checks may
        // offer that version again. Choosing Skip in the dialog that follows stores it anew.
        if (!json_text(m_cfg, "skip_update").empty()) {
            m_cfg["skip_update"] = "";
            save();
        }
        _show_update_dialog(result, false);
        return;
    }
    m_dialogs->information("You're up to date", QString("MirelDev %1 is the latest version.").arg(running_version()));
}

}  // namespace mireldev::ui

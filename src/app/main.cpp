#include "app/app_mutex.h"
#include "core/constants.h"
#include "core/platform/platform.h"
#include "ui/application.h"
#include "ui/grant_app.h"
#include "ui/services/keychain_store.h"
#include "ui/services/termination.h"
#include "ui/services/worker_registry.h"

#include <QApplication>
#include <curl/curl.h>

int main(int argc, char** argv) {
    // Catch end requests from the start: one that arrives while the window is
    // still being built waits in the pipe and closes it, saving, once shown.
    mireldev::platform::termination_request_fd();
    mireldev::app::_claim_app_mutex();
    int rc = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QString::fromStdString(std::string(mireldev::APP_NAME)));
        // The services outlive the window: its close hands them the ordered
        // end (workers, keys, the last write).
        mireldev::ui::Application services;
        // The window applies the light or dark style sheet once its tabs are
        // built: a sheet set before would be polished into every widget as it
        // is made, and again for a dark document.
        mireldev::ui::GrantApp window(nullptr, nullptr, {}, nullptr, &services);
        mireldev::ui::close_on_termination_request(window);
        // The credential store's probe and key reads wait until the window
        // is on screen; until then the window holds the document without keys.
        window.after_first_paint([&window] {
            // libcurl opens here, off the start, and has its global state
            // before a worker uses it: the background checks start later.
            curl_global_init(CURL_GLOBAL_DEFAULT);
            mireldev::ui::install_secret_store();
            window.attach_key_store();
        });
        window.show();
        rc = QApplication::exec();
    }
    // A worker still busy when the window closed was cut loose and may be
    // inside libcurl: give it a bounded time to end first.
    mireldev::ui::WorkerRegistry::wait_for_all(std::chrono::seconds(3));
    curl_global_cleanup();
    return rc;
}

// The main of the UI test binaries: the offscreen platform is set before the
// application object exists, so no display is needed.
#include "temp_home.h"
#include "ui/dialogs/modal.h"

#include <QApplication>
#include <QDialog>
#include <cstdlib>
#include <curl/curl.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::install_common_test_environment();
    // A dialog of our own that no test scripted is closed at once, as with
    // the window's close control, so that a timer-started one never blocks.
    mireldev::ui::set_modal_runner([](QDialog& dialog) {
        dialog.reject();
        return static_cast<int>(QDialog::Rejected);
    });
    const int rc = RUN_ALL_TESTS();
    curl_global_cleanup();
    return rc;
}

// The main of the UI test binaries: the offscreen platform is set before the
// application object exists, so no display is needed.
#include "temp_home.h"
#include "ui/dialogs/modal.h"

#include <QApplication>
#include <QDialog>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    // A temporary folder of this process's own: tests that count the
    // program's temporary files must not see those of a test running beside
    // them. Test homes are made in it too.
    const std::filesystem::path tmp =
        std::filesystem::temp_directory_path() / ("mireldev-tmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // One 1920 x 1080 screen, as on a common office monitor (the offscreen
    // platform's own is 800 x 800, smaller than the window).
    const std::filesystem::path screens =
        std::filesystem::temp_directory_path() / ("mireldev-screens-" + std::to_string(::getpid()) + ".json");
    std::ofstream(screens) << R"({"screens": [{"name": "office", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.native()).c_str(), 1);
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
    std::error_code ec;
    std::filesystem::remove(screens, ec);
    std::filesystem::remove_all(tmp, ec);
    return rc;
}

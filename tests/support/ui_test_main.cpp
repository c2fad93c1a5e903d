// The main of the UI test binaries: the offscreen platform is set before the
// application object exists, so no display is needed.
#include "temp_home.h"

#include <QApplication>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::install_common_test_environment();
    const int rc = RUN_ALL_TESTS();
    curl_global_cleanup();
    return rc;
}

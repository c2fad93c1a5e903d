#include "scripted_services.h"
#include "ui/grant_app.h"

#include <QStatusBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace mireldev;

TEST(GrantAppWindow, NineTabs) {
    auto state = std::make_shared<testsupport::ScriptState>();
    ui::GrantApp app(std::make_unique<testsupport::ScriptedDialogs>(state),
                     std::make_unique<testsupport::ScriptedDesktop>(state));
    EXPECT_EQ(app.tabs()->count(), 9);
}

#pragma once
// What every UI test needs to drive real widgets: find a control by its
// objectName, wait for a condition with a result GoogleTest can check, let
// the workers of a registry finish, and a filled-in organisation profile.
#include "core/storage/org_profile.h"
#include "core/storage/storage.h"
#include "ui/services/worker_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <gtest/gtest.h>

namespace uitest {

// The child of `root` named `name`; a test failure when there is none.
// The main window builds a tab on its first need; a control not found in it
// is looked for again once every tab is built.
template <typename T>
T* find(const QObject* root, const char* name) {
    const QString wanted = QString::fromUtf8(name);
    T* w = root ? root->findChild<T*>(wanted) : nullptr;
    if (!w && root && root->metaObject()->indexOfMethod("build_all_tabs()") >= 0) {
        QMetaObject::invokeMethod(const_cast<QObject*>(root), "build_all_tabs");
        w = root->findChild<T*>(wanted);
    }
    EXPECT_NE(w, nullptr) << "no control named " << name;
    return w;
}

// Processes events until `done` holds or `ms` pass; the result of `done`.
// Use as ASSERT_TRUE(uitest::wait_until(...)): QTRY_* macros only return
// from the test body on a time-out, which GoogleTest counts as a pass.
template <typename Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Waits until no worker of `registry` runs, then delivers what they posted
// (results, log lines). False when a worker is still running after `ms`.
inline bool settle(const mireldev::ui::WorkerRegistry& registry, int ms = 30000) {
    if (!wait_until([&] { return registry.running() == 0; }, ms)) return false;
    // A worker posts its signals before its thread ends; two passes deliver
    // them and whatever their handlers post in turn.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

// The document as its file holds it once the program has gone idle: a
// burst of changes is written once, before the event loop waits again.
inline mireldev::Json saved_config() {
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
    return mireldev::load_config();
}

// A profile with every field a prompt or a score reads.
inline mireldev::OrgProfile sample_profile() {
    mireldev::OrgProfile p;
    p.org = "Corvell Food Bank";
    p.ein = "12-3456789";
    p.location = "Fresno, CA";
    p.contact = "Dana Reyes, Grants Manager, 555-0100, dana@example.org";
    p.mission = "No family in the valley goes hungry.";
    p.program = "food pantry";
    p.amount = "$25,000";
    p.amount_value = 25000;
    p.years_serving = "31 years";
    p.annual_budget = "$1.2M";
    p.impact_stats = "12,000 families served a year\n1.4M pounds of food distributed";
    p.background = "Founded by local churches; partner of the regional food bank network.";
    return p;
}

}  // namespace uitest

// The registry's slot rule: one run at a time, and free again as soon as the
// outcome arrives, although the worker's thread may still be winding down.
#include "ui/services/worker_registry.h"

#include "ui_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using mireldev::Json;

// Reports its outcome, then holds its thread until the test lets it go.
class LingeringWorker : public QThread {
    Q_OBJECT
public:
    LingeringWorker(bool fail, std::shared_ptr<std::atomic_bool> hold, const Json& /*service_hosts*/,
                    std::shared_ptr<std::atomic_bool> cancel)
        : m_fail(fail), m_hold(std::move(hold)), m_cancel(std::move(cancel)) {}

signals:
    void log(const QString& line);
    void finished_ok(const QString& text);
    void failed(const QString& message);

protected:
    void run() override {
        if (m_fail) {
            emit failed("no");
        } else {
            emit finished_ok("yes");
        }
        while (*m_hold && !*m_cancel) QThread::msleep(5);
    }

private:
    bool m_fail;
    std::shared_ptr<std::atomic_bool> m_hold;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

// Ignores its cancel token: the worker that outlives the window's close.
class StubbornWorker : public QThread {
    Q_OBJECT
public:
    StubbornWorker(std::shared_ptr<std::atomic_bool> hold, const Json& /*service_hosts*/,
                   const std::shared_ptr<std::atomic_bool>& /*cancel*/)
        : m_hold(std::move(hold)) {}

protected:
    void run() override {
        while (*m_hold) QThread::msleep(5);
    }

private:
    std::shared_ptr<std::atomic_bool> m_hold;
};

// A worker cut loose at the close is still waited for, within a bound, before
// the program tears down what it may be using.
TEST(WorkerRegistryTest, DetachedWorkersAreWaitedForWithinABound) {
    auto hold = std::make_shared<std::atomic_bool>(true);
    {
        mireldev::ui::WorkerRegistry registry;
        ASSERT_NE(registry.start_wired<StubbornWorker>(
                      nullptr, Json(), [](StubbornWorker*, QObject*) {}, hold),
                  nullptr);
        registry.shutdown(std::chrono::milliseconds(20));
        EXPECT_EQ(registry.running(), 1u) << "detached, still running";
    }
    EXPECT_FALSE(mireldev::ui::WorkerRegistry::wait_for_all(std::chrono::milliseconds(50)));
    *hold = false;
    EXPECT_TRUE(mireldev::ui::WorkerRegistry::wait_for_all(std::chrono::seconds(10)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WorkerRegistryTest, ASlotIsFreeOnceTheOutcomeArrivesEvenWhileTheThreadLingers) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed" : "finished_ok");
        mireldev::ui::WorkerRegistry registry;
        mireldev::ui::WorkerSlot slot;
        auto hold = std::make_shared<std::atomic_bool>(true);
        int outcomes = 0;
        const mireldev::ui::WorkerRegistry::Handlers<LingeringWorker> handlers{
            {}, [&](const QString&) { ++outcomes; }, [&](const QString&) { ++outcomes; }};

        auto* first = registry.start<LingeringWorker>(&slot, Json(), handlers, fail, hold);
        ASSERT_NE(first, nullptr);
        // While it runs and nothing has arrived, a second start is refused.
        EXPECT_EQ(registry.start<LingeringWorker>(&slot, Json(), handlers, fail, hold), nullptr);
        ASSERT_TRUE(uitest::wait_until([&] { return outcomes == 1; }));
        EXPECT_TRUE(first->isRunning());

        auto* second = registry.start<LingeringWorker>(&slot, Json(), handlers, fail, hold);
        EXPECT_NE(second, nullptr);
        *hold = false;
        registry.shutdown(std::chrono::seconds(5));
        EXPECT_EQ(registry.running(), 0u);
    }
}

// A worker with signals of its own connects its outcome through on_outcome:
// the same rule holds, for every argument the signal carries.
TEST(WorkerRegistryTest, AWiredOutcomeFreesTheSlotBeforeItsHandlerRuns) {
    mireldev::ui::WorkerRegistry registry;
    mireldev::ui::WorkerSlot slot;
    auto hold = std::make_shared<std::atomic_bool>(true);
    QString delivered;
    bool busy_in_handler = true;
    const auto wire = [&](LingeringWorker* worker, QObject* sink) {
        mireldev::ui::WorkerRegistry::on_outcome(worker, sink, &slot, &LingeringWorker::finished_ok,
                                                 [&](const QString& text) {
                                                     busy_in_handler = slot.busy();
                                                     delivered = text;
                                                 });
    };
    auto* first = registry.start_wired<LingeringWorker>(&slot, Json(), wire, false, hold);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry.start_wired<LingeringWorker>(&slot, Json(), wire, false, hold), nullptr);
    ASSERT_TRUE(uitest::wait_until([&] { return delivered == "yes"; }));
    EXPECT_FALSE(busy_in_handler);
    EXPECT_TRUE(first->isRunning());
    EXPECT_NE(registry.start_wired<LingeringWorker>(&slot, Json(), wire, false, hold), nullptr);
    *hold = false;
    registry.shutdown(std::chrono::seconds(5));
    EXPECT_EQ(registry.running(), 0u);
}

}  // namespace

#include "worker_registry_test.moc"

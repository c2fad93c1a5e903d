#pragma once
// Keeps every running worker alive until it reports, and ends them cleanly
// when the window closes: each is asked to cancel and waited for briefly;
// one that is still busy is detached so that its late result goes nowhere
// and it deletes itself when done (destroying a running thread would crash).
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace mireldev::ui {

class WorkerRegistry final : public QObject {
    Q_OBJECT
public:
    explicit WorkerRegistry(QObject* parent = nullptr) : QObject(parent) {}
    ~WorkerRegistry() override;

    // A new cancellation token for a worker about to start.
    static std::shared_ptr<std::atomic_bool> token() { return std::make_shared<std::atomic_bool>(false); }
    // Starts tracking `worker`, which must not have a parent; it is deleted
    // once it has finished.
    void track(QThread* worker, std::shared_ptr<std::atomic_bool> cancel);
    // Cancels every worker, waits up to `wait` for all of them together, and
    // detaches the ones still running. Results already queued are dropped
    // with the receiver.
    void shutdown(std::chrono::milliseconds wait);
    // The context object to connect worker results to: it is replaced at
    // shutdown, which discards every result still on its way.
    QObject* receiver() const { return m_receiver; }
    std::size_t running() const;

private:
    struct Entry {
        QPointer<QThread> thread;
        std::shared_ptr<std::atomic_bool> cancel;
    };
    std::vector<Entry> m_entries;
    QObject* m_receiver = new QObject(this);
};

}  // namespace mireldev::ui

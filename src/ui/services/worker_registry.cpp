#include "ui/services/worker_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <vector>

namespace mireldev::ui {

WorkerRegistry::~WorkerRegistry() { shutdown(std::chrono::milliseconds(1500)); }

namespace {
// Every worker started, for wait_for_all; the interface thread alone reads
// and writes it. A finished worker is deleted while the event loop runs, and
// its entry goes null.
std::vector<QPointer<QThread>>& all_workers() {
    static std::vector<QPointer<QThread>> workers;
    return workers;
}
}  // namespace

bool WorkerRegistry::wait_for_all(std::chrono::milliseconds wait) {
    QDeadlineTimer deadline(wait.count());
    bool all_ended = true;
    for (const auto& worker : all_workers()) {
        if (worker && !worker->wait(deadline)) all_ended = false;
    }
    return all_ended;
}

void WorkerRegistry::track(QThread* worker, std::shared_ptr<std::atomic_bool> cancel) {
    std::erase_if(all_workers(), [](const QPointer<QThread>& t) { return t.isNull(); });
    all_workers().emplace_back(worker);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    std::erase_if(m_entries, [](const Entry& e) { return e.thread.isNull(); });
    m_entries.push_back({worker, std::move(cancel)});
}

std::size_t WorkerRegistry::running() const {
    std::size_t n = 0;
    for (const auto& e : m_entries) n += (e.thread && e.thread->isRunning()) ? 1 : 0;
    return n;
}

void WorkerRegistry::shutdown(std::chrono::milliseconds wait) {
    for (auto& e : m_entries) {
        if (e.cancel) *e.cancel = true;
        if (e.thread) e.thread->requestInterruption();
    }
    QDeadlineTimer deadline(wait.count());
    for (auto& e : m_entries) {
        if (!e.thread) continue;
        if (e.thread->wait(deadline)) continue;
        // Still busy: cut it loose so nothing it reports reaches a closed window.
        QThread* t = e.thread.data();
        t->disconnect();
        connect(t, &QThread::finished, t, &QObject::deleteLater);
    }
    // Results that finished workers have already posted are dropped, and no
    // later one can arrive. The receiver may be inside one of its slots (a
    // result showing a dialog), so it goes later, not now.
    for (auto& e : m_entries) {
        if (e.thread) e.thread->disconnect(m_receiver);
    }
    QCoreApplication::removePostedEvents(m_receiver, QEvent::MetaCall);
    m_receiver->deleteLater();
    m_receiver = new QObject(this);
    // Detached workers stay counted by running() until they end.
    std::erase_if(m_entries, [](const Entry& e) { return !e.thread || !e.thread->isRunning(); });
}

}  // namespace mireldev::ui

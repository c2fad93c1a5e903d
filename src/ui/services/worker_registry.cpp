#include "ui/services/worker_registry.h"

#include <QDeadlineTimer>

namespace mireldev::ui {

WorkerRegistry::~WorkerRegistry() { shutdown(std::chrono::milliseconds(1500)); }

void WorkerRegistry::track(QThread* worker, std::shared_ptr<std::atomic_bool> cancel) {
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
    m_entries.clear();
}

}  // namespace mireldev::ui

#pragma once
// Keeps every running worker alive until it reports, and ends them cleanly
// when the window closes: each is asked to cancel and waited for briefly;
// one that is still busy is detached so that its late result goes nowhere
// and it deletes itself when done (destroying a running thread would crash).
//
// Every worker starts through `start` (the usual log/finished_ok/failed
// shape) or `start_wired` (a worker with other signals). Both make the cancel
// token, hand the worker the document's `service_hosts`, route its signals
// through `receiver()`, track it and start it. A worker's constructor takes
// its own arguments first, then `service_hosts`, then the token.
#include "core/util/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace mireldev::ui {

// The one run a button allows at a time: busy while its worker runs.
class WorkerSlot {
public:
    bool busy() const { return m_thread && m_thread->isRunning(); }
    void hold(QThread* worker) { m_thread = worker; }
    // The worker has delivered its outcome; its thread may still be winding
    // down, but a button enabled by that outcome must start the next run.
    void release_if(const QThread* worker) {
        if (m_thread == worker) m_thread = nullptr;
    }
    QThread* get() const { return m_thread.data(); }

private:
    QPointer<QThread> m_thread;
};

namespace detail {
template <class M>
struct SignalArg;
template <class C, class A>
struct SignalArg<void (C::*)(A)> {
    using type = std::remove_cvref_t<A>;
};
}  // namespace detail

class WorkerRegistry final : public QObject {
    Q_OBJECT
public:
    using Cancel = std::shared_ptr<std::atomic_bool>;

    explicit WorkerRegistry(QObject* parent = nullptr) : QObject(parent) {}
    ~WorkerRegistry() override;

    // What a conventional worker reports to. `Result` is the argument type
    // of the worker's `finished_ok`. An empty `on_log` drops log lines.
    template <class W>
    struct Handlers {
        using Result = typename detail::SignalArg<decltype(&W::finished_ok)>::type;
        std::function<void(const QString&)> on_log;
        std::function<void(const Result&)> on_ok;
        std::function<void(const QString&)> on_failed;
    };

    // Starts W(args..., service_hosts, token) with its `log`, `finished_ok`
    // and `failed` routed to `h`. With a `slot`, nothing starts while the
    // slot's worker runs, and null is returned.
    template <class W, class... Args>
    W* start(WorkerSlot* slot, const Json& service_hosts, Handlers<W> h, Args&&... args) {
        return start_wired<W>(
            slot, service_hosts,
            [h = std::move(h), slot](W* w, QObject* sink) {
                if (h.on_log) QObject::connect(w, &W::log, sink, h.on_log);
                on_outcome(w, sink, slot, &W::finished_ok, h.on_ok);
                on_outcome(w, sink, slot, &W::failed, h.on_failed);
            },
            std::forward<Args>(args)...);
    }

    // The same for a worker with signals of its own: `wire(worker, sink)`
    // connects them, to `sink` as the context object.
    template <class W, class Wire, class... Args>
    W* start_wired(WorkerSlot* slot, const Json& service_hosts, Wire&& wire, Args&&... args) {
        if (slot && slot->busy()) return nullptr;
        Cancel cancel = token();
        auto* worker = new W(std::forward<Args>(args)..., service_hosts, cancel);
        std::forward<Wire>(wire)(worker, m_receiver);
        if (slot) slot->hold(worker);
        track(worker, std::move(cancel));
        worker->start();
        return worker;
    }

    // Connects `signal`, which carries the worker's outcome, to `f`. The slot
    // is free again before `f` runs: the thread may still be winding down,
    // but whatever the outcome enables (a Send button, a chip) must be able
    // to start the next run at once. A wired worker connects its outcome
    // this way.
    template <class W, class Signal, class F>
    static void on_outcome(W* worker, QObject* sink, WorkerSlot* slot, Signal signal, F f) {
        QObject::connect(worker, signal, sink, [slot, worker, f = std::move(f)](const auto&... args) {
            if (slot) slot->release_if(worker);
            f(args...);
        });
    }

    // Cancels every worker, waits up to `wait` for all of them together, and
    // detaches the ones still running. Results already queued are dropped
    // with the receiver.
    void shutdown(std::chrono::milliseconds wait);
    // The context object worker results are connected to: it is replaced at
    // shutdown, which discards every result still on its way.
    QObject* receiver() const { return m_receiver; }
    // Workers whose thread still runs, detached ones included.
    std::size_t running() const;
    // Waits up to `wait`, in all, for every worker any registry started,
    // detached ones included, to end; false when one still runs. main calls
    // it before libcurl's global cleanup, which must not run under a
    // transfer that a detached worker may still be making.
    static bool wait_for_all(std::chrono::milliseconds wait);

private:
    static Cancel token() { return std::make_shared<std::atomic_bool>(false); }
    void track(QThread* worker, Cancel cancel);

    struct Entry {
        QPointer<QThread> thread;
        Cancel cancel;
    };
    std::vector<Entry> m_entries;
    QObject* m_receiver = new QObject(this);
};

}  // namespace mireldev::ui

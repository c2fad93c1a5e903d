#pragma once
#include "core/util/json.h"
#include "workers/metatypes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace mireldev::workers {

// Runs every grant source once on its own thread. Emits `log` lines as the
// sources report, then exactly one of `finished_ok` (the de-duplicated rows,
// a JSON array) or `failed` (a message for the user).
class SearchWorker final : public QThread {
    Q_OBJECT
public:
    SearchWorker(const QString& query, const QString& state, const QString& zip, Json service_hosts,
                 std::shared_ptr<std::atomic_bool> cancel, QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    const QString& state() const { return m_state; }

signals:
    void log(const QString& line);
    void finished_ok(const mireldev::Json& rows);
    void failed(const QString& message);

protected:
    void run() override;

private:
    QString m_query;
    QString m_state;
    Json m_hosts;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

}  // namespace mireldev::workers

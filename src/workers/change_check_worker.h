#pragma once
#include "core/util/json.h"
#include "workers/metatypes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace mireldev::workers {

// Fetches Grants.gov opportunities again, one after another, to see what
// changed. `ids` is a JSON array of opportunity ids (text). Emits exactly one
// of `finished_ok` (a JSON array, one record per id in order: {"id",
// "status", "close_date", "award_ceiling", "title"}, or {"id", "error"} for
// an opportunity the service could not give) or `failed` (one line, when
// Grants.gov cannot be reached at all: nothing is reported then).
class ChangeCheckWorker final : public QThread {
    Q_OBJECT
public:
    ChangeCheckWorker(Json ids, Json service_hosts, std::shared_ptr<std::atomic_bool> cancel,
                      QObject* parent = nullptr);

signals:
    void log(const QString& line);
    void finished_ok(const mireldev::Json& results);
    void failed(const QString& message);

protected:
    void run() override;

private:
    Json m_ids;
    Json m_hosts;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

}  // namespace mireldev::workers

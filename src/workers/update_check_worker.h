#pragma once
#include "core/util/json.h"
#include "workers/metatypes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace mireldev::workers {

// Asks the update feed whether a newer version exists. Emits `result` exactly
// once per run; every failure becomes a result with `_error` set.
class UpdateCheckWorker final : public QThread {
    Q_OBJECT
public:
    UpdateCheckWorker(QString running_version, Json service_hosts, std::shared_ptr<std::atomic_bool> cancel,
                      QObject* parent = nullptr);

signals:
    void result(const mireldev::Json& record);

protected:
    void run() override;

private:
    QString m_version;
    Json m_hosts;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

}  // namespace mireldev::workers

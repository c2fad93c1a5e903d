#pragma once
#include "core/util/json.h"
#include "workers/metatypes.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

namespace mireldev::workers {

// Imports past proposals into the passage library at `library_path`, on its
// own connection, one file at a time. Emits `progress` before each file and
// exactly one of `finished_ok` ({"files", "passages", "skipped": [lines],
// "cancelled"}) or `failed` (the library cannot be opened).
class LibraryImportWorker final : public QThread {
    Q_OBJECT
public:
    LibraryImportWorker(QString library_path, QStringList files, const Json& service_hosts,
                        std::shared_ptr<std::atomic_bool> cancel, QObject* parent = nullptr);

    // The Cancel button: the file being read is finished, the rest are left.
    void request_cancel() { m_cancel->store(true); }

signals:
    void log(const QString& line);
    void progress(int done, int total, const QString& name);
    void finished_ok(const mireldev::Json& outcome);
    void failed(const QString& message);

protected:
    void run() override;

private:
    QString m_library_path;
    QStringList m_files;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

}  // namespace mireldev::workers

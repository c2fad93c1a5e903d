/*
 * Compares the running version with the update feed on its own thread and emits one record,
 * whether the check succeeded or threw.
 */
#include "workers/update_check_worker.h"

#include "core/updates/update_check.h"

namespace mireldev::workers {

UpdateCheckWorker::UpdateCheckWorker(QString running_version, Json service_hosts,
                                     std::shared_ptr<std::atomic_bool> cancel, QObject* parent)
    : QThread(parent),
      m_version(std::move(running_version)),
      m_hosts(std::move(service_hosts)),
      m_cancel(std::move(cancel)) {
    qRegisterMetaType<mireldev::Json>();
}

void UpdateCheckWorker::run() {
    // Lives outside the try block so that all three paths end at the single `emit` below.
    Json record;
    try {
        auto session = new_session(m_hosts);
        session->set_cancel_token(m_cancel);
        record = check_update_feed(*session, update_feed_url(m_hosts), m_version.toStdString());
    } catch (const std::exception& e) {
        // `_newer` is set to false explicitly, so a failed check does not read as an available
        // update.
        record = Json::object({{"_newer", false}, {"_error", std::string(e.what())}});
    } catch (...) {
        record = Json::object({{"_newer", false}, {"_error", "Unexpected error"}});
    }
    emit result(record);
}

}  // namespace mireldev::workers

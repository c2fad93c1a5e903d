/*
 * Fetches each opportunity in turn over one session and gathers a record per id, then emits them
 * together. Failures are sorted by reach: an unreadable reply or an HTTP status error becomes that
 * id's record and the loop goes on, while other errors end the run with a single failed signal.
 */
#include "workers/change_check_worker.h"

#include "core/ai/retrieval.h"
#include "core/http/http_session.h"
#include "core/watch/opportunity_watch.h"

namespace mireldev::workers {

ChangeCheckWorker::ChangeCheckWorker(Json ids, Json service_hosts, std::shared_ptr<std::atomic_bool> cancel,
                                     QObject* parent)
    : QThread(parent), m_ids(std::move(ids)), m_hosts(std::move(service_hosts)), m_cancel(std::move(cancel)) {
    // The result is emitted from this thread, and a queued connection needs the type registered to
    // carry it across.
    qRegisterMetaType<mireldev::Json>();
}

void ChangeCheckWorker::run() {
    try {
        auto session = new_session(m_hosts);
        session->set_cancel_token(m_cancel);
        Json out = Json::array();
        for (const auto& value : m_ids) {
            // An id that is not text becomes "" and is still looked up, so the results keep one
            // record per id.
            const std::string id = value.is_string() ? value.get<std::string>() : std::string{};
            try {
                const auto data = fetch_opportunity_data(*session, id, m_hosts);
                if (!data) {
                    out.push_back({{"id", id}, {"error", "unreadable reply"}});
                    continue;
                }
                const OpportunityNow now = read_opportunity(*data);
                out.push_back({{"id", id},
                               {"status", now.status},
                               {"close_date", now.close_date},
                               {"award_ceiling", now.award_ceiling},
                               {"title", now.title}});
            } catch (const HttpError& e) {
                // One withdrawn opportunity must not hide the others' changes;
                // a service that cannot be reached at all ends the check.
                if (e.kind() == HttpErrorKind::status) {
                    out.push_back({{"id", id}, {"error", "status " + std::to_string(e.status())}});
                    continue;
                }
                const bool timed_out = e.kind() == HttpErrorKind::timeout || e.kind() == HttpErrorKind::connect_timeout;
                emit failed(timed_out ? QString("Grants.gov timed out.")
                                      : "Grants.gov unavailable (" + QString::fromStdString(e.short_name()) + ").");
                // Returning here drops the records gathered so far and keeps finished_ok from
                // following failed.
                return;
            }
        }
        emit finished_ok(out);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed("Unexpected error");
    }
}

}  // namespace mireldev::workers

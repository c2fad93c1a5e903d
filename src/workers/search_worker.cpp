/*
 * Runs the grant search on its own thread: it opens a session with the token attached, passes the
 * trimmed query and state to the sources, and emits their rows as one JSON array or the
 * exception's message.
 */
#include "workers/search_worker.h"

#include "core/http/http_session.h"
#include "core/sources/sources.h"

namespace mireldev::workers {

// The third argument is accepted but plays no part in the search.
SearchWorker::SearchWorker(const QString& query, const QString& state, const QString& /*zip*/, Json service_hosts,
                           std::shared_ptr<std::atomic_bool> cancel, QObject* parent)
    : QThread(parent),
      m_query(query.trimmed()),
      m_state(state.trimmed()),
      m_hosts(std::move(service_hosts)),
      m_cancel(std::move(cancel)) {
    // A queued signal can carry `Json` between threads only once Qt knows the type.
    qRegisterMetaType<mireldev::Json>();
}

void SearchWorker::run() {
    try {
        auto session = new_session(m_hosts);
        session->set_cancel_token(m_cancel);
        const auto emit_log = [this](std::string_view line) {
            emit log(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        };
        const GrantRows rows =
            run_all_sources(m_query.toStdString(), m_state.toStdString(), emit_log, session.get(), m_hosts);
        // Starts as an array so that a search without rows emits `[]` rather than null.
        Json out = Json::array();
        for (const auto& r : rows) out.push_back(r);
        emit log(QString("Done - %1 result(s) after de-duplication.").arg(out.size()));
        emit finished_ok(out);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed("Unexpected error");
    }
}

}  // namespace mireldev::workers

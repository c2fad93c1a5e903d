/*
 * Packs the agent's inputs into one request in the constructor, converting the texts to standard
 * strings, then runs the agent from that request on the worker's own thread. Log lines and the
 * closing summary or error text leave through signals.
 */
#include "workers/agent_worker.h"

namespace mireldev::workers {

namespace {
// A folder as the file system takes it, non-ASCII names included.
std::filesystem::path fs_path(const QString& path) {
#ifdef _WIN32
    // A narrow string would be read in the system code page here, so the path is built from wide
    // characters.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(path.toStdString());
#endif
}
}  // namespace

AgentWorker::AgentWorker(const QString& goal, OrgProfile profile, LlmSettings settings, int draft_n,
                         const QString& out_dir, const QString& draft_type, bool also_budget,
                         std::vector<std::string> record, const QString& library_block, Json service_hosts,
                         CancelToken cancel, QObject* parent)
    : QThread(parent), m_hosts(std::move(service_hosts)), m_cancel(std::move(cancel)) {
    qRegisterMetaType<mireldev::AgentSummary>();
    m_request.goal = goal.trimmed().toStdString();
    m_request.profile = std::move(profile);
    m_request.settings = std::move(settings);
    m_request.draft_n = draft_n;
    // An empty folder leaves the request's own initial value in place.
    if (!out_dir.isEmpty()) m_request.out_dir = fs_path(out_dir);
    m_request.draft_type = draft_type.toStdString();
    m_request.also_budget = also_budget;
    m_request.record = std::move(record);
    m_request.library_block = library_block.toStdString();
}

void AgentWorker::run() {
    // An exception escaping run() would end the whole program, so each one becomes a message.
    try {
        AgentEnvironment env;
        env.service_hosts = m_hosts;
        env.log = [this](std::string_view line) {
            emit log(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        };
        env.cancel = m_cancel;
        emit finished_ok(run_grant_agent(m_request, env));
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed(QStringLiteral("Unexpected error"));
    }
}

}  // namespace mireldev::workers

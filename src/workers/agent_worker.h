#pragma once
// The autonomous agent on its own thread: plan, search, score, rank and draft
// (core/agent/agent.h). Reports `log` lines, then exactly one of
// `finished_ok` (the AgentSummary) or `failed` (a message for the user). It
// runs with its own HTTP session, which the cancel token aborts when the
// window closes; once cancelled it writes no further file.
#include "core/agent/agent.h"
#include "workers/metatypes.h"

#include <QMetaType>
#include <QString>
#include <QThread>

Q_DECLARE_METATYPE(mireldev::AgentSummary)

namespace mireldev::workers {

class AgentWorker final : public QThread {
    Q_OBJECT
public:
    // `record`: the user's record by kind of funder, for the ranking prompt;
    // `library_block`: approved library passages for every draft's prompt.
    AgentWorker(const QString& goal, OrgProfile profile, LlmSettings settings, int draft_n, const QString& out_dir,
                const QString& draft_type, bool also_budget, std::vector<std::string> record,
                const QString& library_block, Json service_hosts, CancelToken cancel, QObject* parent = nullptr);

    const AgentRequest& request() const { return m_request; }

signals:
    void log(const QString& line);
    void finished_ok(const mireldev::AgentSummary& summary);
    void failed(const QString& message);

protected:
    void run() override;

private:
    AgentRequest m_request;
    Json m_hosts;
    CancelToken m_cancel;
};

}  // namespace mireldev::workers

#pragma once
// One turn of the assistant, off the interface thread. It always ends with
// exactly one `finished_ok`: a failure or an empty reply becomes the built-in
// FAQ answer with a note naming the failure, so the help window never
// dead-ends. It has no failure signal.
#include "core/ai/llm_client.h"
#include "core/ai/providers.h"
#include "core/assistant/assistant.h"
#include "core/constants.h"
#include "core/util/json.h"
#include "workers/metatypes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace mireldev::workers {

// A help answer must not wait as long as a draft may: 5 s to connect, 60 s
// for each read and ASSISTANT_REQUEST_DEADLINE in all, whatever the model
// client would allow otherwise.
inline constexpr LlmTimeouts HELP_TIMEOUT{std::chrono::seconds(5), std::chrono::seconds(60),
                                          ASSISTANT_REQUEST_DEADLINE};
// The ceiling on the length of an answer.
inline constexpr int MIREL_MAX_TOKENS = 900;

class MirelWorker final : public QThread {
    Q_OBJECT
public:
    MirelWorker(const LlmSettings& settings, QString question, std::vector<Turn> history, QString state,
                LlmTimeouts limits, Json service_hosts, std::shared_ptr<std::atomic_bool> cancel,
                QObject* parent = nullptr);

signals:
    void finished_ok(const QString& text);

protected:
    void run() override;

private:
    LlmSettings m_settings;
    std::string m_question;
    std::vector<Turn> m_history;
    std::string m_state;
    LlmTimeouts m_limits;
    Json m_hosts;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

}  // namespace mireldev::workers

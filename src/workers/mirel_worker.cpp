/*
 * Puts one question to the language model and emits the answer, falling back to the built-in guide
 * when the call fails. Both outcomes leave through finished_ok; a failure shows as a note at the
 * end of the text.
 */
#include "workers/mirel_worker.h"

#include "core/http/http_session.h"
#include "core/util/utf8.h"

namespace mireldev::workers {

MirelWorker::MirelWorker(const LlmSettings& settings, QString question, std::vector<Turn> history, QString state,
                         LlmTimeouts limits, Json service_hosts, std::shared_ptr<std::atomic_bool> cancel,
                         QObject* parent)
    : QThread(parent),
      m_settings(settings),
      m_question(question.toStdString()),
      m_history(std::move(history)),
      m_state(state.toStdString()),
      m_limits(limits),
      m_hosts(std::move(service_hosts)),
      m_cancel(std::move(cancel)) {}

void MirelWorker::run() {
    std::string answer;
    std::string failure;
    try {
        HttpSession session;
        session.set_cancel_token(m_cancel);
        session.set_timeouts(m_limits.connect, m_limits.read);
        // A total of zero or less sets no overall deadline on the session.
        if (m_limits.total.count() > 0) session.set_deadline(m_limits.total);
        answer = call_llm(m_settings, mirel_system(m_state), mirel_prompt(m_history, m_question), &session,
                          MIREL_MAX_TOKENS, m_hosts, m_limits);
        // A reply of nothing but blanks counts as a failure too, so the user gets the guide's
        // answer instead of an empty one.
        if (trim(answer).empty()) failure = "empty response";
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unexpected error";
    }
    if (!failure.empty()) {
        // Replaces whatever the model returned.
        answer = offline_answer(m_question) +
                 "\n\n(That answer came from my built-in guide \u2014 I could not reach the AI provider just now: " +
                 failure + ")";
    }
    emit finished_ok(QString::fromStdString(answer));
}

}  // namespace mireldev::workers

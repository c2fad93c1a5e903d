/*
 * Runs model requests on worker threads, with one shared frame for the text tasks: run() opens a
 * session, ties it to the cancel token, hands it to the subclass's perform() and turns the
 * returned text or an exception into the closing signal. Each perform() builds its prompt and goes
 * through call_model(), which supplies the stored settings and hosts. Drafting first gathers
 * funder material over the same session. The last worker stands apart from that frame: it fetches
 * a document from an address and reports success and failure through a single signal.
 */
#include "workers/model_workers.h"

#include "core/ai/advisory_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/ai/llm_client.h"
#include "core/ai/retrieval.h"
#include "core/http/http_session.h"

namespace mireldev::workers {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toStdString(); }
}  // namespace

// The settings are copied, so later changes by the caller do not reach a running task. The model
// name is resolved once for the log lines; call_model() passes on the settings themselves.
TextTaskWorker::TextTaskWorker(const LlmSettings& settings, Json service_hosts, Cancel cancel, QObject* parent)
    : QThread(parent),
      m_settings(settings),
      m_hosts(std::move(service_hosts)),
      m_cancel(std::move(cancel)),
      m_model(resolve_model(settings)) {}

std::unique_ptr<HttpSession> TextTaskWorker::make_session() const { return std::make_unique<HttpSession>(); }

// The session is local to run(), so it is created, used and destroyed on the worker thread. The
// handlers are needed because an exception leaving a thread's run() would end the program.
void TextTaskWorker::run() {
    try {
        auto session = make_session();
        // Set before perform(), so that the token already covers the task's first request.
        session->set_cancel_token(m_cancel);
        const std::string text = perform(*session);
        emit finished_ok(qs(text));
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed(QStringLiteral("Unexpected error"));
    }
}

void TextTaskWorker::emit_log(std::string_view line) { emit log(qs(line)); }

// `max_tokens` is the reply limit, and each task passes its own. Reusing the caller's session
// keeps the model request under the cancel token set in run().
std::string TextTaskWorker::call_model(HttpSession& session, std::string_view system, std::string_view prompt,
                                       int max_tokens) const {
    return call_llm(m_settings, system, prompt, &session, max_tokens, m_hosts);
}

// ---- drafting ----

AIDraftWorker::AIDraftWorker(OrgProfile profile, Json grant, const LlmSettings& settings, const QString& draft_type,
                             const QString& requirements, const QString& funder_document, bool auto_fetch,
                             Json service_hosts, Cancel cancel, QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent),
      m_profile(std::move(profile)),
      m_grant(std::move(grant)),
      m_type(str(draft_type)),
      m_requirements(str(requirements)),
      m_funder_document(str(funder_document)),
      m_auto_fetch(auto_fetch) {}

// Adds library passages to what the other constructor sets up. Filling them in after delegation is
// early enough, because run() does not begin until start() is called.
AIDraftWorker::AIDraftWorker(OrgProfile profile, Json grant, const LlmSettings& settings, const QString& draft_type,
                             const QString& requirements, const QString& funder_document, bool auto_fetch,
                             const QString& library_block, Json service_hosts, Cancel cancel, QObject* parent)
    : AIDraftWorker(std::move(profile), std::move(grant), settings, draft_type, requirements, funder_document,
                    auto_fetch, std::move(service_hosts), std::move(cancel), parent) {
    m_library_block = str(library_block);
}

// Drafting also fetches funder material, so its session is made from the hosts instead of being
// the plain one.
std::unique_ptr<HttpSession> AIDraftWorker::make_session() const { return new_session(m_hosts); }

// A document supplied by the caller wins over auto-fetching: the details are still fetched, but no
// RFP. Without one, the flag chooses between details plus RFP and details alone, and an empty RFP
// leaves the prompt with an empty document.
std::string AIDraftWorker::perform(HttpSession& session) {
    const LogFn log = [this](std::string_view line) { emit_log(line); };
    std::string details;
    std::string document;
    if (!m_funder_document.empty()) {
        details = fetch_opportunity_details(session, m_grant, log, m_hosts);
        emit_log("Matching the funder's application document...");
        document = m_funder_document;
    } else if (m_auto_fetch) {
        // One request gives both the details and the RFP.
        OpportunityTexts texts = fetch_opportunity_texts(session, m_grant, log, m_hosts);
        details = std::move(texts.details);
        document = std::move(texts.rfp);
        if (!document.empty()) emit_log("Auto-fetched the funder's RFP - matching it...");
    } else {
        details = fetch_opportunity_details(session, m_grant, log, m_hosts);
    }

    // The library block is appended as it stands, with no separator; with the shorter constructor
    // it is empty and the prompt is unchanged.
    const std::string prompt =
        draft_prompt(m_profile, m_grant, details, m_type, m_requirements, {}, document) + m_library_block;
    emit_log("Writing " + m_type + " with " + m_model + "...");
    // The match is exact: "Full Proposal" gets 4000 tokens, while any other text, even "full
    // proposal", gets 2200.
    return call_model(session, draft_system(), prompt, m_type == "Full Proposal" ? 4000 : 2200);
}

// ---- review ----

AIReviewWorker::AIReviewWorker(const QString& draft, const LlmSettings& settings, Json service_hosts, Cancel cancel,
                               QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent), m_draft(str(draft)) {}

std::string AIReviewWorker::perform(HttpSession& session) {
    emit_log("Asking " + m_model + " to review the draft...");
    return call_model(session, review_system(), review_prompt(m_draft), 3000);
}

// ---- generic text ----

AITextWorker::AITextWorker(const LlmSettings& settings, const QString& system, const QString& prompt, int max_tokens,
                           const QString& log_label, Json service_hosts, Cancel cancel, QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent),
      m_system(str(system)),
      m_prompt(str(prompt)),
      m_max_tokens(max_tokens),
      m_label(str(log_label)) {}

std::string AITextWorker::perform(HttpSession& session) {
    // An empty label means no log line; the label "Summarizing" with model "m1" would log
    // "Summarizing with m1...".
    if (!m_label.empty()) emit_log(m_label + " with " + m_model + "...");
    return call_model(session, m_system, m_prompt, m_max_tokens);
}

// ---- advice ----

CapitalAdvisorWorker::CapitalAdvisorWorker(const LlmSettings& settings, Json assumptions, Json summary, Json gap,
                                           Json service_hosts, Cancel cancel, QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent),
      m_assumptions(std::move(assumptions)),
      m_summary(std::move(summary)),
      m_gap(std::move(gap)) {}

std::string CapitalAdvisorWorker::perform(HttpSession& session) {
    emit_log("Asking " + m_model + " to analyze the capital plan...");
    return call_model(session, capital_advisor_system(), capital_advisor_prompt(m_assumptions, m_summary, m_gap), 2000);
}

NextActionWorker::NextActionWorker(const LlmSettings& settings, Json context, Json service_hosts, Cancel cancel,
                                   QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent), m_context(std::move(context)) {}

std::string NextActionWorker::perform(HttpSession& session) {
    emit_log("Asking " + m_model + " for next best actions...");
    return call_model(session, next_action_system(), next_action_prompt(m_context), 1200);
}

ExplainFitWorker::ExplainFitWorker(const LlmSettings& settings, OrgProfile profile, Json grant, Json service_hosts,
                                   Cancel cancel, QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent),
      m_profile(std::move(profile)),
      m_grant(std::move(grant)) {}

std::string ExplainFitWorker::perform(HttpSession& session) {
    return call_model(session, explain_fit_system(), explain_fit_prompt(m_profile, m_grant), 500);
}

AnswerQuestionWorker::AnswerQuestionWorker(const LlmSettings& settings, OrgProfile profile, const QString& question,
                                           Json grant, Json service_hosts, Cancel cancel, QObject* parent)
    : TextTaskWorker(settings, std::move(service_hosts), std::move(cancel), parent),
      m_profile(std::move(profile)),
      m_question(str(question)),
      m_grant(std::move(grant)) {}

std::string AnswerQuestionWorker::perform(HttpSession& session) {
    return call_model(session, answer_question_system(), answer_question_prompt(m_profile, m_question, m_grant), 1200);
}

// ---- funder document from an address ----

RfpUrlWorker::RfpUrlWorker(const QString& address, Json service_hosts, Cancel cancel, QObject* parent)
    : QThread(parent), m_address(str(address)), m_hosts(std::move(service_hosts)), m_cancel(std::move(cancel)) {}

// Both outcomes use `done`, with the text first and the last log line second. If the fetch returns
// no text, that line is all the receiver has to go on; an exception gives an empty text and its
// own message instead.
void RfpUrlWorker::run() {
    std::string last;
    try {
        auto session = new_session(m_hosts);
        session->set_cancel_token(m_cancel);
        // `last` is captured by reference, so this callback must not outlive run(). Inside the
        // lambda `log` names the local variable, which is why the signal needs `this->`.
        const LogFn log = [this, &last](std::string_view line) {
            last = std::string(line);
            emit this->log(qs(line));
        };
        const std::string text = fetch_rfp_from_url(*session, m_address, log);
        emit done(qs(text), qs(last));
    } catch (const std::exception& e) {
        emit done(QString(), QString::fromUtf8(e.what()));
    } catch (...) {
        emit done(QString(), QStringLiteral("Unexpected error"));
    }
}

}  // namespace mireldev::workers

#pragma once
// The workers of drafting and the small model actions. Each is given its own
// copies of everything it needs, runs its task once on its own thread and
// reports through queued signals: `log` lines, then exactly one of
// `finished_ok` (the model's text) or `failed` (a message for the user).
// Every worker talks through its own HTTP session, which the cancellation
// token aborts when the window closes. Constructors take the task's own
// inputs, then `service_hosts`, then the token; none of them is optional,
// so no worker can run without a way to stop it.
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"
#include "workers/metatypes.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mireldev {
class HttpSession;
}

namespace mireldev::workers {

using Cancel = std::shared_ptr<std::atomic_bool>;

// The shared shape of a worker whose result is one text.
class TextTaskWorker : public QThread {
    Q_OBJECT
public:
    // The model name the call will use, for progress lines.
    const std::string& model() const { return m_model; }

signals:
    void log(const QString& line);
    void finished_ok(const QString& text);
    void failed(const QString& message);

protected:
    TextTaskWorker(const LlmSettings& settings, Json service_hosts, Cancel cancel, QObject* parent);
    void run() final;
    // The task itself; whatever it throws becomes `failed`.
    virtual std::string perform(HttpSession& session) = 0;
    // A session for the task: plain for a model call, with the application's
    // headers for web work.
    virtual std::unique_ptr<HttpSession> make_session() const;

    void emit_log(std::string_view line);
    std::string call_model(HttpSession& session, std::string_view system, std::string_view prompt,
                           int max_tokens) const;

    LlmSettings m_settings;
    Json m_hosts;
    Cancel m_cancel;
    std::string m_model;
};

// Writes one application draft: the opportunity's full text, the funder's
// document (given, or fetched from Grants.gov when allowed), then the model.
class AIDraftWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    AIDraftWorker(OrgProfile profile, Json grant, const LlmSettings& settings, const QString& draft_type,
                  const QString& requirements, const QString& funder_document, bool auto_fetch, Json service_hosts,
                  Cancel cancel, QObject* parent = nullptr);
    // The same with approved library passages for the prompt.
    AIDraftWorker(OrgProfile profile, Json grant, const LlmSettings& settings, const QString& draft_type,
                  const QString& requirements, const QString& funder_document, bool auto_fetch,
                  const QString& library_block, Json service_hosts, Cancel cancel, QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;
    std::unique_ptr<HttpSession> make_session() const override;

private:
    OrgProfile m_profile;
    Json m_grant;
    std::string m_type;
    std::string m_requirements;
    std::string m_funder_document;
    std::string m_library_block;
    bool m_auto_fetch;
};

// Critiques a draft and rewrites it.
class AIReviewWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    AIReviewWorker(const QString& draft, const LlmSettings& settings, Json service_hosts, Cancel cancel,
                   QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;

private:
    std::string m_draft;
};

// One model request with a given system text and prompt.
class AITextWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    AITextWorker(const LlmSettings& settings, const QString& system, const QString& prompt, int max_tokens,
                 const QString& log_label, Json service_hosts, Cancel cancel, QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;

private:
    std::string m_system;
    std::string m_prompt;
    int m_max_tokens;
    std::string m_label;
};

// A board-level reading of the capital plan.
class CapitalAdvisorWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    CapitalAdvisorWorker(const LlmSettings& settings, Json assumptions, Json summary, Json gap, Json service_hosts,
                         Cancel cancel, QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;

private:
    Json m_assumptions;
    Json m_summary;
    Json m_gap;
};

// The week's next best actions from the dashboard's context.
class NextActionWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    NextActionWorker(const LlmSettings& settings, Json context, Json service_hosts, Cancel cancel,
                     QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;

private:
    Json m_context;
};

// Why one grant does or does not fit the organisation.
class ExplainFitWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    ExplainFitWorker(const LlmSettings& settings, OrgProfile profile, Json grant, Json service_hosts, Cancel cancel,
                     QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;

private:
    OrgProfile m_profile;
    Json m_grant;
};

// An answer to one funder question; `grant` is null when no row is selected.
class AnswerQuestionWorker final : public TextTaskWorker {
    Q_OBJECT
public:
    AnswerQuestionWorker(const LlmSettings& settings, OrgProfile profile, const QString& question, Json grant,
                         Json service_hosts, Cancel cancel, QObject* parent = nullptr);

protected:
    std::string perform(HttpSession& session) override;

private:
    OrgProfile m_profile;
    std::string m_question;
    Json m_grant;
};

// Fetches a funder's document or guidelines page from an address. Reports
// once, with `done`: the text found ("" when nothing usable) and a detail
// (the last progress line, or the error's message).
class RfpUrlWorker final : public QThread {
    Q_OBJECT
public:
    RfpUrlWorker(const QString& address, Json service_hosts, Cancel cancel, QObject* parent = nullptr);

signals:
    void log(const QString& line);
    void done(const QString& text, const QString& detail);

protected:
    void run() override;

private:
    std::string m_address;
    Json m_hosts;
    Cancel m_cancel;
};

}  // namespace mireldev::workers

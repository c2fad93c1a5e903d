#pragma once
// What a tab may touch of the application: the one document and its
// operations, the activity log, the status bar and the dialog and desktop
// seams. Tabs never see the main window itself.
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"
#include "ui/document/document.h"
#include "ui/services/desktop.h"
#include "ui/services/user_dialogs.h"

#include <QString>

namespace mireldev {
class Library;
}

namespace mireldev::ui {

class WorkerRegistry;

class AppContext {
public:
    virtual ~AppContext() = default;
    // The one in-memory document. Pages read it and change it only through
    // its operations; it saves itself (document.h).
    virtual Document& document() const = 0;
    // Appends a time-stamped line to the activity log.
    virtual void log(const QString& line) = 0;
    // A transient message in the status bar (0: until replaced).
    virtual void show_status(const QString& text, int timeout_ms = 0) = 0;
    virtual UserDialogs& dialogs() = 0;
    virtual Desktop& desktop() = 0;
    // True when provider keys are remembered after this run.
    virtual bool keys_remembered() const = 0;

    // The profile and model settings, as the document holds them.
    OrgProfile profile() const { return document().profile(); }
    LlmSettings llm() const { return document().llm(); }
    // True when the chosen provider needs a key and none is entered.
    bool ai_needs_key() const { return document().ai_needs_key(); }
    // The box every AI action shows instead of starting without a key.
    virtual void warn_no_key(const QString& phrase = QStringLiteral("this AI feature")) = 0;
    // Selects the Settings tab.
    virtual void open_settings() = 0;
    // True when the rows of a search are on screen (a setup step counts them).
    virtual bool has_results() const = 0;

    // Every worker starts here (see worker_registry.h).
    virtual WorkerRegistry& workers() = 0;
    // The document's `service_hosts` overrides, handed to every worker.
    Json service_hosts() const { return document().service_hosts(); }

    // The passage library, opened on its first need; null when none can be
    // opened (a damaged file was kept aside and a new one started, with one
    // box saying so).
    virtual Library* library() { return nullptr; }

    // Appends a draft to the document's `drafts` list.
    virtual void record_draft(const QString& title, const QString& funder, const QString& type_label,
                              const QString& path) = 0;
    // One model request off the interface thread; the reply is shown in a
    // text window titled `title`, a failure in the box "`title` failed". A
    // second request while one runs is dropped.
    virtual void run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens = 1500,
                             const QString& log_label = {}) = 0;

    // Puts `goal` into the Agent tab's goal box and selects that tab; the
    // agent is not started.
    virtual void send_goal_to_agent(const QString& goal) = 0;
    // Selects the Agent tab and starts the agent as its Run Agent button does
    // (goal, key and folder checks included), after putting `goal` into the
    // goal box when it is not empty. Nothing starts while a run is going.
    virtual void run_agent(const QString& goal = {}) = 0;
};

}  // namespace mireldev::ui

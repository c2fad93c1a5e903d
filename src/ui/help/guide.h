#pragma once
// The services that guide the user: the help page, the first-run welcome,
// the five setup steps and the start-up deadline reminder.
#include "core/ai/providers.h"
#include "core/pipeline/deadlines.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"
#include "ui/services/desktop.h"
#include "ui/services/user_dialogs.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace mireldev::ui {

// The help page, fixed HTML.
QString _help_html();

// The welcome page, fixed HTML.
QString welcome_html();

// One setup step: label and hint are HTML fragments.
struct SetupStep {
    QString label;
    bool done = false;
    QString hint;
};

// The five setup steps, in order, from the profile and model settings as the
// Settings controls show them, the document and whether results are on screen.
std::vector<SetupStep> _getting_started_status(const OrgProfile& profile, const LlmSettings& llm, const Json& cfg,
                                               bool have_results);

// Shows the welcome window ("Welcome to MirelDev", 620 x 440) and returns
// once it is closed, whichever way. Its "Set up now (open Settings)" button
// calls `open_settings` and closes it.
void show_welcome(QWidget* parent, Desktop& desktop, const std::function<void()>& open_settings);

// The start-up reminder: nothing when both lists are empty; otherwise the
// tray notification through `notify` (when given; its failure is ignored)
// and in every case the modal warning "Deadline reminder".
void show_deadline_reminder(const DeadlineScan& scan, UserDialogs& dialogs,
                            const std::function<void(const QString& title, const QString& message)>& notify);

}  // namespace mireldev::ui

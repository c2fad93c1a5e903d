/*
 * Supplies the guidance shown to a new user, as HTML pages and a computed setup checklist, and
 * opens the welcome and deadline windows. The functions keep no state: profile, settings, document
 * and deadline scan come in as arguments, and so do the services and callbacks that act on the
 * program. show_welcome puts welcome_html in a dialog and adds a way into Settings.
 * show_deadline_reminder turns a finished scan into an optional notification and a warning box.
 * The pages name tabs and buttons as plain text, so renaming one in the program means changing it
 * here by hand.
 */
#include "ui/help/guide.h"

#include "core/util/utf8.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/dialogs/modal.h"

#include <QPushButton>

namespace mireldev::ui {

// The pieces are adjacent literals that the compiler joins, so each needs its own space where a
// sentence runs on. Symbols are written as escapes and decoded as UTF-8. The pale box sets its
// text colour along with its background; with the background alone, a dark theme could put light
// text on it.
QString _help_html() {
    return QString::fromUtf8(
        "<h2 style='color:#d22630'>How to win grants with this app</h2>"
        "<p>A simple end-to-end workflow \u2014 each step feeds the next.</p>"
        "<ol>"
        "<li><b>Set up once (Settings).</b> Fill the <b>Organization Profile</b> and the <b>Knowledge Base</b> "
        "(real stats, budget, history). With them the AI writes complete, submission-ready drafts instead of "
        "leaving blanks. Then pick an <b>AI provider</b> \u2014 free options: Ollama (local), Groq, Google "
        "Gemini.</li>"
        "<li><b>Find opportunities.</b> Use <b>\U0001F50E Search</b> with a keyword and a state, or the "
        "<b>\U0001F3AF Agent</b>: describe a goal in plain English and it plans, searches, ranks and drafts by "
        "itself.</li>"
        "<li><b>Prioritize.</b> Results carry a <b>Win %</b> score (leftmost column) and are sorted best bet "
        "first; hover a score to see why. <b>\u2728 Explain fit</b> gives a deeper reading of any grant.</li>"
        "<li><b>Draft &amp; answer.</b> <b>Draft with AI</b> writes a tailored application from your knowledge "
        "base; <b>\u2753 Answer a funder question</b> answers any portal question from your real facts. Paste the "
        "funder's questions into the field 'Funder Q's' and the draft addresses each one.</li>"
        "<li><b>Track &amp; hit deadlines.</b> <b>Add to Pipeline</b>, move grants Interested \u2192 Applying "
        "\u2192 Submitted \u2192 Awarded, and watch the <b>\U0001F4CA Dashboard</b> for deadlines, win rate and "
        "<b>\u2728 AI: what should I do next?</b></li>"
        "<li><b>Model the money.</b> The <b>\U0001F4B0 Capital Model</b> turns your grant pipeline into Engine 3 "
        "of a full fundraising projection, with an <b>AI Capital Advisor</b> and a one-click <b>Board Report</b>; "
        "its <b>\U0001F3AF Find grants to close the gap</b> button sends the agent after grants sized to the "
        "funding gap.</li>"
        "</ol>"
        "<p style='background:#fdf0f1; color:#222838; border-left:3px solid #d22630; padding:8px'>"
        "<b>Stuck at any point?</b> Click <b>\U0001F4AC Ask Mirel</b> in the top-right corner (or press "
        "<b>F1</b>). Mirel is the built-in assistant: she knows every tab and button, can see how far you have "
        "got, answers in plain English, and works even before an AI provider is set up.</p>"
        "<p style='color:#8a94a6'><b>The app never submits anything and never invents facts</b>: it prepares "
        "drafts, leaves [bracketed] gaps for anything it was not given, and opens the funder's real portal. A "
        "human reviews, verifies and files.</p>");
}

// Only the page itself; the button that opens Settings is added by show_welcome. The Getting
// Started card it mentions corresponds to the steps computed below.
QString welcome_html() {
    return QString::fromUtf8(
        "<h2 style='color:#d22630'>Welcome \U0001F44B</h2>"
        "<p>This is your end-to-end system for <b>finding, prioritizing, writing, and winning grants</b> \u2014 "
        "with AI that uses <i>your real organization data</i> and never fabricates facts.</p>"
        "<p><b>Two quick setup steps unlock everything:</b></p>"
        "<ol>"
        "<li>Fill your <b>Organization Profile</b> and <b>Knowledge Base</b> (real stats, budget, history) in "
        "<b>Settings</b>.</li>"
        "<li>Pick an <b>AI provider</b> \u2014 free options available (Ollama, Groq, Gemini).</li>"
        "</ol>"
        "<p>Then use <b>\U0001F3AF Agent</b> or <b>\U0001F50E Search</b> to find grants, and the "
        "<b>\U0001F680 Getting Started</b> card on the Dashboard will guide you the rest of the way.</p>"
        "<p>Any time you are unsure, click <b>\U0001F4AC Ask Mirel</b> in the top-right corner (or press "
        "<b>F1</b>) and just ask \u2014 she can walk you through anything in the app.</p>");
}

// Works out every step afresh from its arguments and stores nothing, so a step can open again:
// removing the last grant from the pipeline makes the fifth one unfinished. Each row holds the
// title, whether it is done, and where to do it.
std::vector<SetupStep> _getting_started_status(const OrgProfile& profile, const LlmSettings& llm, const Json& cfg,
                                               bool have_results) {
    // Tests for emptiness only, without trimming; the API key below is trimmed, so a key of blanks
    // does not count.
    const auto filled = [](const std::string& s) { return !s.empty(); };
    // A provider that needs no key completes its step with an empty one; for the others a key must
    // be present.
    const bool needs_key = provider_spec(llm.provider).needs_key;
    const Json pipeline = json_array(cfg, "pipeline");
    // A QString, not a literal, so that "Settings" + arrow + "..." joins text; two plain literals
    // cannot be added. The result reads "Settings ▸ Organization Profile".
    const QString arrow = QString::fromUtf8(" \u25b8 ");
    // Titles may hold markup, hence the escaped ampersand in the second. The search step accepts
    // either the flag kept in the document or results at hand, so it can be done even when no
    // results are loaded.
    return {
        {"Set up your organization profile", filled(profile.org) && filled(profile.mission) && filled(profile.program),
         "Settings" + arrow + "Organization Profile"},
        {"Add your Knowledge Base (real stats &amp; history)",
         filled(profile.impact_stats) || filled(profile.background),
         "Settings" + arrow + QString::fromUtf8("Knowledge Base \u2014 this is what makes AI drafts submission-ready")},
        {"Choose an AI provider", !needs_key || !trim(llm.api_key).empty(),
         "Settings" + arrow + QString::fromUtf8("AI \u2014 free Ollama / Groq / Gemini available")},
        {"Run your first grant search", json_bool(cfg, "has_searched") || have_results,
         "Search tab, or describe a goal on the Agent tab"},
        {"Add a grant to your pipeline", !pipeline.empty(), "Select a result" + arrow + "Add to Pipeline"},
    };
}

// Blocks until the user closes the dialog, which is owned here and destroyed on return. The button
// is a child of the dialog and goes with it.
void show_welcome(QWidget* parent, Desktop& desktop, const std::function<void()>& open_settings) {
    auto dialog = _show_html_dialog(parent, desktop, "Welcome to MirelDev", welcome_html(), 620, 440);
    auto* setup = new QPushButton("Set up now (open Settings)", dialog.get());
    setup->setObjectName("setup_now_btn");
    // The dialog is also the context of the connection, so the raw pointer in the lambda cannot
    // outlive it. The callback is captured by value. It runs before accept(), so Settings is
    // already showing when the dialog goes; with an empty callback the button just closes the
    // dialog.
    QObject::connect(setup, &QPushButton::clicked, dialog.get(), [d = dialog.get(), open_settings] {
        if (open_settings) open_settings();
        d->accept();
    });
    dialog->add_above_buttons(setup);
    run_modal(*dialog);
}

// Shows nothing when the scan yields no message. The notification is an extra: with an empty
// notify, or one that throws, the warning box still appears.
void show_deadline_reminder(const DeadlineScan& scan, UserDialogs& dialogs,
                            const std::function<void(const QString&, const QString&)>& notify) {
    const std::string message = reminder_message(scan);
    if (message.empty()) return;
    if (notify) {
        try {
            // Built from the message of the box, not from the scan again, so both speak of the
            // same deadlines. tray_message is inside the try as well, so its failure cannot hold
            // back the box either.
            notify("Grant deadlines", QString::fromStdString(tray_message(message)));
        } catch (...) {
            // A notification is a courtesy; the box below still shows.
        }
    }
    dialogs.warning("Deadline reminder", QString::fromStdString(message));
}

}  // namespace mireldev::ui

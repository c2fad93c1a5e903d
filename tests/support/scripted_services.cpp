/*
 * Answers the dialog and desktop calls of a window under test from a shared script, so no real box
 * opens. A dialog call that returns a value first appends its record and runs the test's callback,
 * and only then takes the next scripted answer, so the callback can still queue the answer for the
 * box it was told about. An empty queue yields a fallback instead of blocking. The code at the end
 * builds a window over these doubles and gives tests an in-memory secret store.
 */
#include "scripted_services.h"

namespace testsupport {

using mireldev::ui::MessageIcon;

// Walks from the newest entry back; an empty kind matches whatever was shown last.
Shown ScriptState::last(const QString& kind) const {
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (kind.isEmpty() || it->kind == kind) return *it;
    }
    return {};
}

int ScriptState::count(const QString& kind) const {
    int n = 0;
    for (const auto& s : shown) n += s.kind == kind ? 1 : 0;
    return n;
}

namespace {
QString icon_name(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::information: return "information";
        case MessageIcon::warning: return "warning";
        case MessageIcon::critical: return "critical";
        case MessageIcon::question: return "question";
    }
    return "information";
}

// Records `shown`, then lets the test act while the box is "open".
void record(ScriptState& state, const Shown& shown) {
    state.shown.push_back(shown);
    // The callback gets the caller's record, not a reference into the list, so it stays valid when
    // the callback opens another box and the list grows.
    if (state.on_shown) state.on_shown(shown);
}

// T is deduced from both the queue and the fallback, so they must agree exactly; hence the typed
// empty values the callers pass.
template <typename T>
T take(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = q.front();
    q.pop_front();
    return v;
}
}  // namespace

void ScriptedDialogs::message(MessageIcon icon, const QString& title, const QString& text) {
    record(*m_state, {icon_name(icon), title, text, {}, true, {}});
}

bool ScriptedDialogs::question(const QString& title, const QString& text, bool default_yes) {
    record(*m_state, {"question", title, text, {"Yes", "No"}, default_yes, {}});
    // An unscripted question is answered the way Enter would answer it.
    return take(m_state->questions, default_yes);
}

int ScriptedDialogs::choice(MessageIcon, const QString& title, const QString& text, const QStringList& buttons,
                            int default_index) {
    record(*m_state, {"choice", title, text, buttons, true, {}});
    return take(m_state->choices, default_index);
}

// The kind recorded is the icon's name, so an ask() with a question icon is counted together with
// question(). Its answers come from the same queue as those of choice().
int ScriptedDialogs::ask(const mireldev::ui::MessageSpec& spec) {
    Shown shown{icon_name(spec.icon), spec.title, spec.text, {}, true, spec.informative};
    for (const auto& b : spec.buttons) shown.buttons << b.first;
    record(*m_state, shown);
    // Unscripted: closed without a button, as Escape would.
    return take(m_state->choices, -1);
}

QString ScriptedDialogs::save_file(const QString& title, const QString& proposed, const QString&) {
    record(*m_state, {"save_file", title, proposed, {}, true, {}});
    return take(m_state->files, QString());
}

QString ScriptedDialogs::open_file(const QString& title, const QString& dir, const QString&) {
    record(*m_state, {"open_file", title, dir, {}, true, {}});
    return take(m_state->files, QString());
}

QString ScriptedDialogs::choose_folder(const QString& title, const QString& dir) {
    record(*m_state, {"folder", title, dir, {}, true, {}});
    return take(m_state->files, QString());
}

// The initial text is not recorded. A scripted empty optional and an empty queue both read as a
// cancelled input.
std::optional<QString> ScriptedDialogs::text_input(const QString& title, const QString& label, const QString&) {
    record(*m_state, {"text", title, label, {}, true, {}});
    return take(m_state->texts, std::optional<QString>());
}

std::optional<QString> ScriptedDialogs::multiline_input(const QString& title, const QString& label, const QString&) {
    record(*m_state, {"multiline", title, label, {}, true, {}});
    return take(m_state->texts, std::optional<QString>());
}

bool ScriptedDesktop::open_url(const QString& url) {
    m_state->opened_urls.push_back(url);
    return m_state->open_result;
}

bool ScriptedDesktop::open_file(const QString& path) {
    m_state->opened_files.push_back(path);
    return m_state->open_result;
}

void ScriptedDesktop::set_clipboard(const QString& text) { m_state->clipboard = text; }

}  // namespace testsupport

#include "core/storage/secret_store.h"
#include "ui/grant_app.h"

#include <QApplication>

namespace testsupport {

// The state is declared before the window in the header, so it already exists when both doubles
// take their share of it.
AppHarness::AppHarness()
    : app(std::make_unique<mireldev::ui::GrantApp>(std::make_unique<ScriptedDialogs>(state),
                                                   std::make_unique<ScriptedDesktop>(state),
                                                   mireldev::ui::GrantAppOptions{false})) {}

// Defined here because the header only forward-declares GrantApp, and unique_ptr needs the
// complete type to delete it.
AppHarness::~AppHarness() = default;

void WindowFixture::SetUp() { mireldev::set_secret_store(std::make_shared<mireldev::MemorySecretStore>()); }

void WindowFixture::TearDown() {
    mireldev::set_secret_store(nullptr);
    qApp->setStyleSheet(QString());
}

}  // namespace testsupport

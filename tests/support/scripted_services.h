#pragma once
// Dialog and desktop doubles for UI tests: they answer from a script, in
// order, and record everything that was shown.
#include "ui/services/desktop.h"
#include "ui/services/user_dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

struct Shown {
    // "information", "warning", "critical", "question", "choice", "save_file", "open_file", "folder", "text",
    // "multiline"
    QString kind;
    QString title;
    QString text;  // message text, or the proposed name / label
    QStringList buttons;
    bool default_yes = true;
    QString informative;
};

struct ScriptState {
    std::deque<bool> questions;                // answers to question()
    std::deque<int> choices;                   // answers to choice() and ask(); -1 closes the box
    std::deque<QString> files;                 // answers to save_file/open_file/choose_folder ("" cancels)
    std::deque<std::optional<QString>> texts;  // answers to text_input and multiline_input
    std::vector<Shown> shown;
    // Called after a box or dialog is recorded, before it answers: lets a
    // test act while it is "open" (deliver a worker result, say).
    std::function<void(const Shown&)> on_shown;
    std::vector<QString> opened_urls;
    std::vector<QString> opened_files;
    QString clipboard;
    bool open_result = true;

    // The last entry shown of a kind, or an empty record.
    Shown last(const QString& kind = {}) const;
    int count(const QString& kind) const;
};

class ScriptedDialogs final : public mireldev::ui::UserDialogs {
public:
    explicit ScriptedDialogs(std::shared_ptr<ScriptState> state) : m_state(std::move(state)) {}
    void message(mireldev::ui::MessageIcon icon, const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text, bool default_yes) override;
    int choice(mireldev::ui::MessageIcon icon, const QString& title, const QString& text, const QStringList& buttons,
               int default_index) override;
    int ask(const mireldev::ui::MessageSpec& spec) override;
    QString save_file(const QString& title, const QString& proposed, const QString& filter) override;
    QString open_file(const QString& title, const QString& dir, const QString& filter) override;
    QString choose_folder(const QString& title, const QString& dir) override;
    std::optional<QString> text_input(const QString& title, const QString& label, const QString& text) override;
    std::optional<QString> multiline_input(const QString& title, const QString& label, const QString& text) override;

private:
    std::shared_ptr<ScriptState> m_state;
};

class ScriptedDesktop final : public mireldev::ui::Desktop {
public:
    explicit ScriptedDesktop(std::shared_ptr<ScriptState> state) : m_state(std::move(state)) {}
    bool open_url(const QString& url) override;
    bool open_file(const QString& path) override;
    void set_clipboard(const QString& text) override;

private:
    std::shared_ptr<ScriptState> m_state;
};

}  // namespace testsupport

namespace mireldev::ui {
class GrantApp;
}

namespace testsupport {

// For tests of the whole window: keys held in memory, and the style sheet
// the window put on the application taken off again after each test.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A main window over scripted dialogs and desktop, built from the document
// currently in the test's HOME.
struct AppHarness {
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    std::unique_ptr<mireldev::ui::GrantApp> app;
    AppHarness();
    ~AppHarness();
};

}  // namespace testsupport

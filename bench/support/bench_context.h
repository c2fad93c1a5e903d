#pragma once
// The context a benchmarked tab runs in: the document in memory, nothing
// saved (its writer succeeds without writing), logged or asked. The dialogs
// and desktop exist but a benchmark that reaches them is timing the wrong
// thing.
#include "ui/app_context.h"
#include "ui/services/desktop.h"
#include "ui/services/user_dialogs.h"
#include "ui/services/worker_registry.h"

namespace mireldev::bench {

// Dialogs that answer at once and show nothing: a benchmark of the window
// must not wait on a box (the deadline reminder of a large pipeline, say).
class SilentDialogs final : public ui::UserDialogs {
public:
    void message(ui::MessageIcon, const QString&, const QString&) override {}
    bool question(const QString&, const QString&, bool) override { return false; }
    int choice(ui::MessageIcon, const QString&, const QString&, const QStringList&, int) override { return -1; }
    int ask(const ui::MessageSpec&) override { return -1; }
    QString save_file(const QString&, const QString&, const QString&) override { return {}; }
    QString open_file(const QString&, const QString&, const QString&) override { return {}; }
    QString choose_folder(const QString&, const QString&) override { return {}; }
    std::optional<QString> text_input(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> multiline_input(const QString&, const QString&, const QString&) override { return {}; }
};

class BenchContext final : public ui::AppContext {
public:
    explicit BenchContext(Json document) : doc(std::move(document), [](const Json&) { return true; }) {}

    mutable ui::Document doc;
    ui::Document& document() const override { return doc; }
    void log(const QString&) override {}
    void show_status(const QString&, int) override {}
    ui::UserDialogs& dialogs() override { return m_dialogs; }
    ui::Desktop& desktop() override { return m_desktop; }
    bool keys_remembered() const override { return true; }
    void warn_no_key(const QString&) override {}
    void open_settings() override {}
    bool has_results() const override { return false; }
    ui::WorkerRegistry& workers() override { return m_workers; }
    void record_draft(const QString&, const QString&, const QString&, const QString&) override {}
    void run_ai_text(const QString&, const QString&, const QString&, int, const QString&) override {}
    void send_goal_to_agent(const QString&) override {}
    void run_agent(const QString&) override {}

private:
    ui::WorkerRegistry m_workers;
    ui::QtUserDialogs m_dialogs{nullptr};
    ui::QtDesktop m_desktop;
};

}  // namespace mireldev::bench

#pragma once
// The main window: a frame of banner, tab bar, status bar, tray and
// shortcuts around the program's services (application.h) and its pages
// (pages.h). It hands every change of the document to the pages that show
// it, and makes the connections between pages in one place; each page's
// behaviour lives in its own class.
#include "core/util/json.h"
#include "ui/app_context.h"
#include "ui/pages/page.h"
#include "ui/services/worker_registry.h"

#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QTabWidget;

namespace mireldev {
struct DeadlineScan;
}

namespace mireldev::ui {

struct SetupStep;

class ActivityLog;
class AgentTab;
class Application;
class UpdateChecker;
class CapitalTab;
class DashboardTab;
class DraftsTab;
class MirelDialog;
class PipelineTab;
class RecordListPage;
class SearchTab;
class SettingsTab;
class TabSlot;

struct GrantAppOptions {
    // The silent update check 1.5 s after start; tests turn it off so that
    // nothing reaches for the real update server.
    bool auto_update_check = true;
    // How long after start the saved searches and the pipeline are checked,
    // when the user turned that on in Settings.
    int start_up_watch_delay_ms = 4000;
};

class GrantApp final : public QMainWindow, public AppContext {
    Q_OBJECT
public:
    // Null services mean the real Qt dialogs and desktop. Without `app` the
    // window makes and owns its own services (tests, benchmarks); main makes
    // them first and lets them outlive the window.
    explicit GrantApp(std::unique_ptr<UserDialogs> dialogs = nullptr, std::unique_ptr<Desktop> desktop = nullptr,
                      GrantAppOptions options = {}, QWidget* parent = nullptr, Application* app = nullptr);
    ~GrantApp() override;

    Application& application() { return *m_app; }

    // AppContext
    Document& document() const override;
    void log(const QString& line) override { _log(line); }
    void show_status(const QString& text, int timeout_ms = 0) override;
    UserDialogs& dialogs() override { return *m_dialogs; }
    Desktop& desktop() override { return *m_desktop; }
    bool keys_remembered() const override;
    void warn_no_key(const QString& phrase = QStringLiteral("this AI feature")) override;
    void open_settings() override;
    bool has_results() const override { return !results().empty(); }
    void record_draft(const QString& title, const QString& funder, const QString& type_label,
                      const QString& path) override {
        _record_draft(title, funder, type_label, path);
    }
    void run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens = 1500,
                     const QString& log_label = {}) override {
        _run_ai_text(system, prompt, title, max_tokens, log_label);
    }
    void send_goal_to_agent(const QString& goal) override;
    void run_agent(const QString& goal = {}) override;

    // Drafting services shared across tabs (grant_app_drafting.cpp).
    void _record_draft(const QString& title, const QString& funder, const QString& type_label, const QString& path);
    void _run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens = 1500,
                      const QString& log_label = {});
    void _show_text_dialog(const QString& title, const QString& text);

    // Window services shared across tabs.
    void _log(const QString& line);
    void _goto_tab(TabId which);
    void _update_status();
    void _apply_theme();
    void _toggle_dark(bool on);
    void _refresh_dashboard();
    void _focus_search();
    void _ask_mirel();
    // The live state summary the assistant sends with each question: one
    // "- " line per item; an item that cannot be computed is left out.
    QString _mirel_state() const;
    MirelDialog* mirel_dialog() const;
    void _show_help();
    void generate_report();
    void export_ics();
    void _maybe_onboard();
    // The silent check 1.5 s after start, and the Settings button.
    void _check_for_updates();
    void _check_updates_clicked();
    WorkerRegistry& workers() override;
    Library* library() override;
    void _startup_deadline_reminder();
    // The background checks the Settings option turns on: the saved searches
    // at every start, the pipeline's Grants.gov entries once a day.
    void _start_up_watch();
    // Overdue and due-soon pipeline entries as of today.
    DeadlineScan _upcoming_and_overdue() const;
    std::vector<SetupStep> _getting_started_status() const;

    // Runs `fn` once, from the event loop, after the window's first paint
    // (or half a second from now if it is not painted by then): start-up
    // work the user need not wait for before the window appears.
    void after_first_paint(std::function<void()> fn);
    // Takes the keys from the credential store just installed (see
    // Application::attach_key_store). The program asks the store only once
    // the window is up; the window built before that reads the fallback store.
    void attach_key_store();

    // The data document.
    void backup_data();
    void restore_data();
    void save_settings_clicked();

    QTabWidget* tabs() const { return m_tabs; }
    // The title of a tab as the user reads it.
    QString tab_title(int index) const;
    QStatusBar* status_bar() const { return m_statusbar; }
    QSystemTrayIcon* tray() const { return m_tray; }
    // Only the shown tab is built with the window; any other is built the first time its page is shown or it is asked
    // for here.
    void ensure_tab(TabId which);
    bool tab_built(TabId which) const;
    // Every tab built, as after the user has opened each one.
    Q_INVOKABLE void build_all_tabs();
    // The page widget of `which`, built now if it was not.
    QWidget* page_widget(TabId which);
    // The page of type P, built now if it was not.
    template <class P>
    P* page() {
        return dynamic_cast<P*>(page_widget(P::ID));
    }
    AgentTab* agent_tab();
    SettingsTab* settings_tab();
    SearchTab* search_tab();
    DraftsTab* drafts_tab();
    PipelineTab* pipeline_tab();
    DashboardTab* dashboard_tab();
    CapitalTab* capital_tab();
    RecordListPage* funders_tab();
    RecordListPage* awards_tab();
    // The scored rows of the last search.
    const Json& results() const;

public slots:
    // Adds a search or agent result to the pipeline at "Interested"; every
    // page that shows the pipeline follows. False when it was already there.
    bool add_grant_to_pipeline(const mireldev::Json& grant);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFrame* _build_header_banner();
    QWidget* wrap(QWidget* page);
    // Makes a page from the page table, connects it, fills it from the
    // document and puts it in its slot; the slot calls it on first need.
    void _build_tab(TabId which);
    // Every connection between pages, in one place: a page's are made when
    // it is built.
    void _wire_tab(TabId which);
    // Hands a change of the document to every built page that shows it,
    // except the page that made it.
    void _on_document_changed(const ChangeEvent& event);
    void _setup_tray();
    void _install_shortcuts();
    void _on_tab_change(int index);
    void _run_after_paint();

    GrantAppOptions m_options;
    std::function<void()> m_after_paint;
    // The services: owned here only when none were handed in.
    std::unique_ptr<Application> m_own_app;
    Application* m_app = nullptr;
    UpdateChecker* m_updates = nullptr;
    QTimer* m_after_paint_timer = nullptr;
    QPointer<MirelDialog> _mirel_dlg;
    bool m_wait_cursor = false;
    void end_wait_cursor();
    std::unique_ptr<UserDialogs> m_dialogs;
    std::unique_ptr<Desktop> m_desktop;
    QSystemTrayIcon* m_tray = nullptr;
    QTabWidget* m_tabs = nullptr;
    QStatusBar* m_statusbar = nullptr;
    // Clickable news in the status bar, hidden until a background check finds some.
    QPushButton* m_news_btn = nullptr;
    QPushButton* m_changes_btn = nullptr;

    struct Built {
        QWidget* widget = nullptr;
        Page* page = nullptr;
    };
    TabSlot* m_slots[TAB_COUNT] = {};
    Built m_pages[TAB_COUNT] = {};
    bool m_closed = false;
    // The theme now on the application, once one is.
    std::optional<bool> m_theme_applied;
};

}  // namespace mireldev::ui

#pragma once
// The main window: banner, nine tabs, status bar, tray and shortcuts. It owns
// the one in-memory document and wires the tabs together; each tab's
// behaviour lives in its own class.
#include "core/util/json.h"
#include "ui/app_context.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class QFrame;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;

namespace mireldev {
struct DeadlineScan;
}

namespace mireldev::ui {

struct SetupStep;
class AgentTab;
class AwardsTab;
class CapitalTab;
class DashboardTab;
class DraftsTab;
class FundersTab;
class PipelineTab;
class SearchTab;
class SettingsTab;

class GrantApp final : public QMainWindow, public AppContext {
    Q_OBJECT
public:
    // Null services mean the real Qt dialogs and desktop.
    explicit GrantApp(std::unique_ptr<UserDialogs> dialogs = nullptr, std::unique_ptr<Desktop> desktop = nullptr,
                      QWidget* parent = nullptr);
    ~GrantApp() override;

    // AppContext
    Json& cfg() override { return m_cfg; }
    bool save() override;
    void log(const QString& line) override { _log(line); }
    void show_status(const QString& text, int timeout_ms = 0) override;
    UserDialogs& dialogs() override { return *m_dialogs; }
    Desktop& desktop() override { return *m_desktop; }
    bool keys_remembered() const override;

    // Window services shared across tabs.
    void _log(const QString& line);
    void _goto_tab(const QString& text);
    void _update_status();
    void _apply_theme();
    void _toggle_dark(bool on);
    void _refresh_dashboard();
    void _focus_search();
    void _ask_mirel();
    void _show_help();
    void generate_report();
    void export_ics();
    void _maybe_onboard();
    void _check_for_updates();
    void _startup_deadline_reminder();
    // Overdue and due-soon pipeline entries as of today.
    DeadlineScan _upcoming_and_overdue() const;
    std::vector<SetupStep> _getting_started_status() const;

    // The data document.
    void backup_data();
    void restore_data();
    void _persist_ai_settings();
    void save_settings_clicked();

    QTabWidget* tabs() const { return m_tabs; }
    // The title of a tab as the user reads it.
    QString tab_title(int index) const;
    QStatusBar* status_bar() const { return m_statusbar; }
    QSystemTrayIcon* tray() const { return m_tray; }
    SettingsTab* settings_tab() const { return m_settings; }
    SearchTab* search_tab() const { return m_search; }
    PipelineTab* pipeline_tab() const { return m_pipeline; }
    const Json& results() const { return m_results; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QFrame* _build_header_banner();
    QWidget* wrap(QWidget* page);
    void _load_all_into_ui();
    void _setup_tray();
    void _install_shortcuts();
    void _on_tab_change(int index);

    std::unique_ptr<UserDialogs> m_dialogs;
    std::unique_ptr<Desktop> m_desktop;
    Json m_cfg;
    Json m_results = Json::array();
    QSystemTrayIcon* m_tray = nullptr;
    QTabWidget* m_tabs = nullptr;
    QStatusBar* m_statusbar = nullptr;

    AgentTab* m_agent = nullptr;
    DashboardTab* m_dashboard = nullptr;
    SearchTab* m_search = nullptr;
    PipelineTab* m_pipeline = nullptr;
    DraftsTab* m_drafts = nullptr;
    CapitalTab* m_capital = nullptr;
    FundersTab* m_funders = nullptr;
    AwardsTab* m_awards = nullptr;
    SettingsTab* m_settings = nullptr;
};

}  // namespace mireldev::ui

#include "ui/grant_app.h"

#include "core/ai/providers.h"
#include "core/capital/capital_model.h"
#include "core/constants.h"
#include "core/pipeline/deadlines.h"
#include "core/platform/platform.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "core/watch/opportunity_watch.h"
#include "core/watch/saved_search_news.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/help/guide.h"
#include "ui/resources/logo.h"
#include "ui/services/activity_log.h"
#include "ui/services/pipeline_files.h"
#include "ui/services/update_checker.h"
#include "ui/services/worker_registry.h"
#include "ui/style_sheets.h"
#include "ui/tabs/agent_tab.h"
#include "ui/tabs/awards_tab.h"
#include "ui/tabs/capital_tab.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/funders_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/record_table.h"
#include "ui/widgets/tab_bar.h"
#include "ui/widgets/tab_page.h"
#include "ui/widgets/tab_slot.h"
#include "ui/widgets/wheel_guard.h"
#include "ui/window_geometry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mireldev::ui {

GrantApp::GrantApp(std::unique_ptr<UserDialogs> dialogs, std::unique_ptr<Desktop> desktop, GrantAppOptions options,
                   QWidget* parent)
    : QMainWindow(parent),
      m_options(options),
      m_workers(new WorkerRegistry(this)),
      m_log(new ActivityLog(this)),
      m_updates(new UpdateChecker(*this, this)),
      m_after_paint_timer(new QTimer(this)),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<QtUserDialogs>(this)),
      m_desktop(desktop ? std::move(desktop) : std::make_unique<QtDesktop>()) {
    setObjectName("GrantApp");
    m_after_paint_timer->setSingleShot(true);
    connect(m_after_paint_timer, &QTimer::timeout, this, &GrantApp::_run_after_paint);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) WheelGuard::install(*app);
    setWindowTitle(QString::fromUtf8("MirelDev  \u2014  Corvell Grant & Development Suite"));
    const QIcon icon = logo_icon();
    if (!icon.isNull()) setWindowIcon(icon);
    setMinimumSize(900, 600);
    setGeometry(initial_window_geometry(QRect(80, 50, 1200, 760), minimumSize()));

    m_cfg = load_config();
    // A key found in clear text in the file moves to the credential store now;
    // the next save leaves it out of the file.
    if (keys_pending(m_cfg)) store_changed_keys(m_cfg);

    m_tabs = new TabWidget(this);
    m_tabs->setObjectName("tabs");
    const char* const titles[] = {
        "\U0001F3AF  Agent",  "\U0001F4CA  Dashboard",     "\U0001F50E  Search",  "\U0001F4CB  Pipeline",
        "\U0001F4DD  Drafts", "\U0001F4B0  Capital Model", "\U0001F91D  Funders", "\U0001F3C6  Awards && Reporting",
        "\u2699  Settings"};
    // Titles go on once the style sheet is on (below): measuring one is the
    // costly part of the bar, and the sheet changes every measure.
    for (int i = 0; i < TAB_COUNT; ++i) {
        const auto which = static_cast<TabId>(i);
        m_slots[i] = new TabSlot([this, which] { _build_tab(which); });
        m_tabs->addTab(m_slots[i], QString());
    }
    // The shown tab; the others wait for their first need.
    ensure_tab(TabId::agent);
    connect(m_tabs, &QTabWidget::currentChanged, this, &GrantApp::_on_tab_change);
    connect(m_updates, &UpdateChecker::close_requested, this, &QWidget::close);
    // The Settings button shows a check asked for from anywhere.
    connect(m_updates, &UpdateChecker::on_demand_busy, this, [this](bool busy) {
        QPushButton* button = settings_tab()->update_btn();
        button->setEnabled(!busy);
        button->setText(busy ? "Checking..." : "Check for updates");
    });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_header_banner());
    column->addWidget(m_tabs, 1);
    setCentralWidget(central);
    m_statusbar = new QStatusBar(this);
    m_statusbar->setObjectName("statusbar");
    setStatusBar(m_statusbar);
    const auto news_button = [this](const char* name) {
        auto* b = new QPushButton(m_statusbar);
        b->setObjectName(name);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setVisible(false);
        m_statusbar->addPermanentWidget(b);
        return b;
    };
    m_news_btn = news_button("saved_search_news_btn");
    m_news_btn->setToolTip("Show the new results on the Search tab.");
    connect(m_news_btn, &QPushButton::clicked, this, [this] {
        m_tabs->setCurrentIndex(static_cast<int>(TabId::search));
        // While a search runs the news wait, and so does the notice.
        if (search_tab()->show_saved_search_news()) m_news_btn->setVisible(false);
    });
    m_changes_btn = news_button("pipeline_changes_btn");
    m_changes_btn->setToolTip("Review the changes on the Pipeline tab.");
    connect(m_changes_btn, &QPushButton::clicked, this, [this] {
        m_changes_btn->setVisible(false);
        m_tabs->setCurrentIndex(static_cast<int>(TabId::pipeline));
        pipeline_tab()->review_found_changes();
    });

    // The style sheet goes on once the first tabs are made: a sheet set
    // earlier is matched against every widget as it is made.
    _apply_theme();
    for (int i = 0; i < TAB_COUNT; ++i) m_tabs->setTabText(i, QString::fromUtf8(titles[i]));
    _update_status();
    _setup_tray();
    _install_shortcuts();

    _startup_deadline_reminder();

    QTimer::singleShot(500, this, &GrantApp::_maybe_onboard);
    if (m_options.auto_update_check) QTimer::singleShot(1500, this, &GrantApp::_check_for_updates);
    // Nothing reaches out at start unless the user turned it on.
    if (json_bool(m_cfg, WATCH_ON_START_KEY)) {
        QTimer::singleShot(m_options.start_up_watch_delay_ms, this, &GrantApp::_start_up_watch);
    }
}

void GrantApp::ensure_tab(TabId which) { m_slots[static_cast<int>(which)]->ensure_built(); }

bool GrantApp::tab_built(TabId which) const { return m_slots[static_cast<int>(which)]->built(); }

void GrantApp::build_all_tabs() {
    for (int i = 0; i < TAB_COUNT; ++i) ensure_tab(static_cast<TabId>(i));
}

void GrantApp::_build_tab(TabId which) {
    QWidget* page = nullptr;
    switch (which) {
        case TabId::agent: page = wrap(m_agent = new AgentTab(*this)); break;
        case TabId::dashboard: page = wrap(m_dashboard = new DashboardTab(*this)); break;
        case TabId::search: page = wrap(m_search = new SearchTab(*this, *m_workers)); break;
        case TabId::pipeline: page = wrap(m_pipeline = new PipelineTab(*this)); break;
        case TabId::drafts: page = wrap(m_drafts = new DraftsTab(*this)); break;
        // Scrolls its own parts.
        case TabId::capital: page = m_capital = new CapitalTab(*this); break;
        case TabId::funders: page = wrap(m_funders = new FundersTab(*this)); break;
        case TabId::awards: page = wrap(m_awards = new AwardsTab(*this)); break;
        case TabId::settings: page = wrap(m_settings = new SettingsTab(*this)); break;
    }
    _wire_tab(which);
    // Filled before it is put in its slot, which shows it when the slot is
    // showing: its first paint, and whatever it builds on its first show,
    // see the document's data.
    _load_tab(which);
    m_slots[static_cast<int>(which)]->set_content(page);
}

void GrantApp::_load_tab(TabId which) {
    switch (which) {
        case TabId::settings: m_settings->_load_profile_into_ui(); break;
        case TabId::search:
            m_search->_load_saved_searches();
            refresh_tab(TabId::search);
            break;
        case TabId::pipeline: m_pipeline->_load_pipeline_into_ui(); break;
        case TabId::drafts: m_drafts->_load_drafts_into_ui(); break;
        case TabId::capital: m_capital->_load_capital_into_ui(); break;
        case TabId::funders: m_funders->reload(); break;
        case TabId::awards: m_awards->reload(); break;
        case TabId::dashboard: m_dashboard->_refresh_dashboard(); break;
        case TabId::agent: break;
    }
}

void GrantApp::_start_up_watch() {
    if (!json_bool(m_cfg, WATCH_ON_START_KEY)) return;
    search_tab()->check_saved_searches();
    if (start_up_check_due(m_cfg, local_today())) pipeline_tab()->check_for_changes(true);
}

void GrantApp::_wire_tab(TabId which) {
    // Each tab's connections are made when it is built. What a tab sends to
    // another goes through the accessors, which build the receiving tab if
    // the user has not opened it yet.
    switch (which) {
        case TabId::settings:
            connect(m_settings, &SettingsTab::provider_changed, this, &GrantApp::_update_status);
            connect(m_settings, &SettingsTab::save_requested, this, &GrantApp::save_settings_clicked);
            connect(m_settings, &SettingsTab::backup_requested, this, &GrantApp::backup_data);
            connect(m_settings, &SettingsTab::restore_requested, this, &GrantApp::restore_data);
            connect(m_settings, &SettingsTab::dark_toggled, this, &GrantApp::_toggle_dark);
            // After _toggle_dark has stored the flag: the charts follow the theme.
            connect(m_settings, &SettingsTab::dark_toggled, this, [this] { refresh_tab(TabId::dashboard); });
            connect(m_settings, &SettingsTab::check_updates_requested, this, &GrantApp::_check_updates_clicked);
            break;

        case TabId::search:
            // The activity log is shown on the Search tab, from its first line.
            for (const QString& line : m_log->lines()) m_search->activity_log()->appendPlainText(line);
            connect(m_log, &ActivityLog::appended, m_search->activity_log(), &QPlainTextEdit::appendPlainText);
            connect(m_search, &SearchTab::add_to_pipeline_requested, this, &GrantApp::add_grant_to_pipeline);
            // What the background checks found waits in the status bar for a click.
            connect(m_search, &SearchTab::saved_search_news, this, [this](int count) {
                m_news_btn->setText(QString("Saved searches: %1 new results").arg(count));
                m_news_btn->setVisible(count > 0);
            });
            break;

        case TabId::pipeline:
            connect(m_pipeline, &PipelineTab::pipeline_changed, this, [this] { refresh_tab(TabId::dashboard); });
            connect(m_pipeline, &PipelineTab::goto_tab_requested, this, &GrantApp::_goto_tab);
            // An award's reporting obligation is added by the Awards & Reporting table itself.
            connect(m_pipeline, &PipelineTab::obligation_requested, this,
                    [this](const Json& record) { awards_tab()->table()->_records_add(record); });
            connect(m_pipeline, &PipelineTab::changes_found, this, [this](int count, const QString& message) {
                if (count < 0) {
                    show_status(message, 15000);
                    return;
                }
                m_changes_btn->setText(QString("Grants.gov: %1 change(s) to your pipeline").arg(count));
                m_changes_btn->setVisible(true);
            });
            break;

        case TabId::agent:
            // The agent's picks join the pipeline without a log line each; once
            // it has recorded its results the pipeline and dashboard are redrawn.
            connect(m_agent, &AgentTab::add_to_pipeline_requested, this,
                    [this](const Json& grant) { pipeline_tab()->_add_to_pipeline(grant, false); });
            connect(m_agent, &AgentTab::results_recorded, this, [this] {
                refresh_tab(TabId::pipeline);
                refresh_tab(TabId::dashboard);
                refresh_tab(TabId::search);
            });
            break;

        case TabId::dashboard:
            // "How it works" opens the help window.
            connect(m_dashboard, &DashboardTab::help_requested, this, &GrantApp::_show_help);
            // The grant-engine gap in its context, and its funding-needs button
            // is the capital plan's action.
            m_dashboard->set_engine3_source(
                [this] { return capital::engine3_context(capital::stored_engine3_gap(m_cfg)); });
            m_dashboard->set_find_grants_available(true);
            connect(m_dashboard, &DashboardTab::find_grants_requested, this,
                    [this] { capital_tab()->_find_grants_for_needs(); });
            break;

        case TabId::capital:
            // A goal in the agent's box with its tab shown, then a run.
            connect(m_capital, &CapitalTab::agent_goal_requested, this, &GrantApp::send_goal_to_agent);
            connect(m_capital, &CapitalTab::agent_run_requested, m_agent, &AgentTab::run_agent);
            break;

        case TabId::drafts:
            // The drafting actions that live on the Search tab.
            connect(m_drafts, &DraftsTab::compliance_check_requested, this,
                    [this] { search_tab()->_compliance_check(); });
            connect(m_drafts, &DraftsTab::answer_question_requested, this,
                    [this] { search_tab()->_answer_question(); });
            break;

        case TabId::funders:
        case TabId::awards: break;
    }
}

bool GrantApp::add_grant_to_pipeline(const Json& grant) {
    if (!pipeline_tab()->_add_to_pipeline(grant)) return false;
    refresh_tab(TabId::dashboard);
    refresh_tab(TabId::search);
    return true;
}

void GrantApp::refresh_tab(TabId which) {
    // A tab not built yet reads the document when it is.
    if (!tab_built(which)) return;
    switch (which) {
        case TabId::dashboard: m_dashboard->_refresh_dashboard(); break;
        // Redrawn so that the green in-pipeline marks are current.
        case TabId::search:
            if (!results().empty()) m_search->_populate_results();
            break;
        case TabId::pipeline: m_pipeline->_load_pipeline_into_ui(); break;
        case TabId::drafts: m_drafts->_load_drafts_into_ui(); break;
        // The Awards & Reporting tab reloads its obligation records here.
        case TabId::awards: m_awards->reload(); break;
        case TabId::funders: m_funders->reload(); break;
        // The Agent, Capital Model and Settings tabs show nothing another tab changes.
        case TabId::agent:
        case TabId::capital:
        case TabId::settings: break;
    }
}

GrantApp::~GrantApp() {
    // A cell editor still open commits when focus leaves it during teardown;
    // by then this window can no longer serve the tab that would receive it.
    for (auto* view : findChildren<QAbstractItemView*>()) view->blockSignals(true);
}

QWidget* GrantApp::wrap(QWidget* page) { return new TabPage(page); }

namespace {
// `tab` once its tab is built; building is what sets it.
template <typename Tab>
Tab* once_built(GrantApp& app, TabId which, Tab* const& tab) {
    app.ensure_tab(which);
    return tab;
}
}  // namespace

AgentTab* GrantApp::agent_tab() { return m_agent; }
DashboardTab* GrantApp::dashboard_tab() { return once_built(*this, TabId::dashboard, m_dashboard); }
SearchTab* GrantApp::search_tab() { return once_built(*this, TabId::search, m_search); }
PipelineTab* GrantApp::pipeline_tab() { return once_built(*this, TabId::pipeline, m_pipeline); }
DraftsTab* GrantApp::drafts_tab() { return once_built(*this, TabId::drafts, m_drafts); }
CapitalTab* GrantApp::capital_tab() { return once_built(*this, TabId::capital, m_capital); }
FundersTab* GrantApp::funders_tab() { return once_built(*this, TabId::funders, m_funders); }
AwardsTab* GrantApp::awards_tab() { return once_built(*this, TabId::awards, m_awards); }
SettingsTab* GrantApp::settings_tab() { return once_built(*this, TabId::settings, m_settings); }

QFrame* GrantApp::_build_header_banner() {
    auto* banner = new QFrame;
    banner->setObjectName("headerBanner");
    banner->setFixedHeight(66);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(20, 8, 18, 8);

    const QPixmap logo = logo_pixmap();
    if (!logo.isNull()) {
        auto* logo_label = new QLabel;
        logo_label->setObjectName("appLogo");
        logo_label->setPixmap(logo.scaled(46, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        row->addWidget(logo_label);
        row->addSpacing(10);
    }

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = new QLabel(QString::fromStdString(std::string(APP_NAME)));
    title->setObjectName("appTitle");
    auto* subtitle = new QLabel(QString::fromUtf8(
        "Find  \u00b7  prioritize  \u00b7  write  \u00b7  win  \u00b7  report  \u2014  the Corvell development suite"));
    subtitle->setObjectName("appSubtitle");
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    auto* ask = new QPushButton(QString::fromUtf8("\U0001F4AC  Ask Mirel"));
    ask->setObjectName("headerBtn");
    ask->setCursor(Qt::PointingHandCursor);
    ask->setToolTip("Ask the built-in assistant how to use the app  (F1)");
    connect(ask, &QPushButton::clicked, this, &GrantApp::_ask_mirel);
    row->addWidget(ask);

    auto* help = new QPushButton("Help");
    help->setObjectName("headerBtn");
    help->setCursor(Qt::PointingHandCursor);
    connect(help, &QPushButton::clicked, this, &GrantApp::_show_help);
    row->addWidget(help);

    auto* badge = new QLabel("v" + QString::fromStdString(std::string(APP_VERSION)));
    badge->setObjectName("appBadge");
    // A pill, not a full-height box.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    return banner;
}

void GrantApp::_load_all_into_ui() {
    for (int i = 0; i < TAB_COUNT; ++i) {
        if (m_slots[i]->built()) _load_tab(static_cast<TabId>(i));
    }
}

QString GrantApp::tab_title(int index) const {
    // Tab texts double a literal "&" so that it is not taken for a mnemonic.
    return m_tabs->tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

bool GrantApp::save() { return save_config(m_cfg); }

bool GrantApp::keys_remembered() const { return secret_store().persistent(); }
Json GrantApp::service_hosts() const { return json_object(m_cfg, "service_hosts"); }

// The profile is what the Settings fields hold (trimmed, the amount as its
// box keeps it), so reading it builds the tab; asking is a lazy start, not
// a change of the window's state.
OrgProfile GrantApp::profile() const { return const_cast<GrantApp*>(this)->settings_tab()->_profile(); }

// Until Settings is built, the document says what its fields would: the
// status line at start needs no tab.
LlmSettings GrantApp::llm() const { return m_settings ? m_settings->_llm() : llm_from_document(m_cfg); }

bool GrantApp::ai_needs_key() const {
    if (m_settings) return m_settings->_ai_needs_key();
    const LlmSettings settings = llm_from_document(m_cfg);
    return provider_spec(settings.provider).needs_key && settings.api_key.empty();
}

void GrantApp::warn_no_key(const QString& phrase) { settings_tab()->_warn_no_key(phrase); }

void GrantApp::open_settings() { m_tabs->setCurrentIndex(m_tabs->count() - 1); }

void GrantApp::show_status(const QString& text, int timeout_ms) {
    if (m_statusbar) m_statusbar->showMessage(text, timeout_ms);
}

const Json& GrantApp::results() const {
    // No search has run before the Search tab exists.
    static const Json none = Json::array();
    return m_search ? m_search->results() : none;
}

void GrantApp::_log(const QString& line) { m_log->append(line); }

void GrantApp::_goto_tab(const QString& text) {
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (tab_title(i).contains(text, Qt::CaseInsensitive)) {
            m_tabs->setCurrentIndex(i);
            return;
        }
    }
}

void GrantApp::_update_status() {
    if (!m_statusbar) return;
    try {
        const LlmSettings llm = this->llm();
        const ProviderSpec spec = provider_spec(llm.provider);
        const QString name = qs(short_name(spec));
        const QString model = llm.model.empty() ? QStringLiteral("default") : qs(llm.model);
        const QString dot = QString::fromUtf8(" \u00b7 ");
        if (spec.needs_key && llm.api_key.empty()) {
            m_statusbar->showMessage("AI: " + name + dot + model +
                                     QString::fromUtf8("   \u2014 add an API key in Settings to enable AI features"));
        } else {
            m_statusbar->showMessage("AI ready: " + name + dot + model);
        }
    } catch (...) {
        m_statusbar->showMessage("AI: not configured");
    }
}

void GrantApp::_apply_theme() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    apply_theme(*app, json_bool(m_cfg, "dark"));
}

void GrantApp::_toggle_dark(bool on) {
    m_cfg["dark"] = on;
    save();
    _apply_theme();
}

void GrantApp::_setup_tray() {
    m_tray = nullptr;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation), this);
    m_tray->setToolTip("Corvell Grant Manager");
    m_tray->show();
}

void GrantApp::_install_shortcuts() {
    auto add = [this](const QKeySequence& key, auto slot) {
        auto* sc = new QShortcut(key, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, slot);
    };
    add(QKeySequence("Ctrl+F"), &GrantApp::_focus_search);
    add(QKeySequence(Qt::Key_F5), &GrantApp::_refresh_dashboard);
    add(QKeySequence("Ctrl+R"), &GrantApp::generate_report);
    add(QKeySequence("Ctrl+G"), [this] {
        m_tabs->setCurrentIndex(0);
        m_agent->focus_goal();
    });
    add(QKeySequence(Qt::Key_F1), &GrantApp::_ask_mirel);
}

void GrantApp::send_goal_to_agent(const QString& goal) {
    m_agent->set_goal(goal);
    m_tabs->setCurrentIndex(0);
}

void GrantApp::run_agent(const QString& goal) {
    if (!goal.isEmpty()) m_agent->set_goal(goal);
    m_tabs->setCurrentIndex(0);
    m_agent->run_agent();
}

void GrantApp::_focus_search() {
    m_tabs->setCurrentIndex(static_cast<int>(TabId::search));
    if (QLineEdit* input = search_tab()->search_input()) input->setFocus(Qt::ShortcutFocusReason);
}

void GrantApp::_on_tab_change(int index) {
    if (index < 0 || index >= TAB_COUNT) return;
    const auto which = static_cast<TabId>(index);
    // Built here too when the window is hidden, so no page shows itself.
    if (!tab_built(which)) {
        ensure_tab(which);
        return;
    }
    if (which == TabId::dashboard || which == TabId::search) refresh_tab(which);
}

void GrantApp::_refresh_dashboard() {
    if (m_dashboard) m_dashboard->_refresh_dashboard();
}

void GrantApp::_show_help() {
    auto dialog = _show_html_dialog(this, desktop(), QString::fromUtf8("Help \u2014 how to win grants"), _help_html());
    run_modal(*dialog);
}

void GrantApp::_check_for_updates() { m_updates->check_silently(); }

void GrantApp::_check_updates_clicked() { m_updates->check_on_demand(); }

void GrantApp::generate_report() { write_pipeline_report(*this); }

void GrantApp::export_ics() { write_deadline_calendar(*this); }

void GrantApp::_maybe_onboard() {
    if (json_bool(m_cfg, "onboarded")) return;
    show_welcome(this, desktop(), [this] { open_settings(); });
    // However the window was closed, it is not shown again for this document.
    m_cfg["onboarded"] = true;
    save();
}

DeadlineScan GrantApp::_upcoming_and_overdue() const {
    return upcoming_and_overdue(json_array(m_cfg, "pipeline"), local_today());
}

std::vector<SetupStep> GrantApp::_getting_started_status() const {
    return ui::_getting_started_status(profile(), llm(), m_cfg, !results().empty());
}

void GrantApp::_startup_deadline_reminder() {
    std::function<void(const QString&, const QString&)> notify;
    if (m_tray) {
        notify = [this](const QString& title, const QString& message) {
            m_tray->showMessage(title, message, QSystemTrayIcon::Information, 8000);
        };
    }
    show_deadline_reminder(_upcoming_and_overdue(), *m_dialogs, notify);
}

void GrantApp::_persist_ai_settings() {
    SettingsTab* settings = settings_tab();
    settings->_stash_current_provider();
    const std::string active = settings->active_provider();
    m_cfg["provider"] = active.empty() ? std::string(DEFAULT_PROVIDER) : active;
    const Json& store = settings->provider_store();
    m_cfg["providers"] = store;
    if (store.contains("anthropic")) {
        m_cfg["api_key"] = json_text(store["anthropic"], "api_key");
        m_cfg["model"] = json_text(store["anthropic"], "model");
    } else {
        m_cfg["api_key"] = "";
        m_cfg["model"] = std::string(DEFAULT_MODEL);
    }
}

void GrantApp::save_settings_clicked() {
    m_cfg["profile"] = settings_tab()->_profile();
    _persist_ai_settings();
    store_changed_keys(m_cfg);
    const bool ok = save();
    m_dialogs->information("Settings", ok ? "Saved." : "Could not write config.");
}

void GrantApp::backup_data() {
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmm");
    const QString proposed = QDir::home().filePath("grant_backup_" + stamp + ".json");
    const QString path = m_dialogs->save_file("Backup data", proposed, "JSON (*.json)");
    if (path.isEmpty()) return;
    m_cfg["profile"] = settings_tab()->_profile();
    std::string error;
    if (!platform::atomic_write(_fs_path(path), serialise_document(m_cfg), error)) {
        m_dialogs->critical("Backup failed", qs(error));
        return;
    }
    m_dialogs->information("Backup complete",
                           "Saved all data (profile, pipeline, drafts, saved searches) to:\n" + path);
}

void GrantApp::restore_data() {
    const QString path = m_dialogs->open_file("Restore from backup", QDir::homePath(), "JSON (*.json)");
    if (path.isEmpty()) return;
    if (!m_dialogs->question("Confirm restore",
                             "This replaces your current profile, pipeline, drafts and saved searches with the "
                             "backup's contents. Continue?")) {
        return;
    }
    std::string text;
    std::string error;
    if (!read_file(_fs_path(path), text, error)) {
        m_dialogs->critical("Restore failed", qs(error));
        return;
    }
    auto parsed = parse_document(text, error);
    if (!parsed) {
        m_dialogs->critical("Restore failed", qs(error));
        return;
    }
    if (!parsed->is_object()) {
        m_dialogs->critical("Restore failed", "Not a valid backup file.");
        return;
    }
    fill_keys_from_store(*parsed);
    m_cfg = std::move(*parsed);
    store_changed_keys(m_cfg);
    save();
    _load_all_into_ui();
    _apply_theme();
    if (m_settings) {
        m_settings->set_dark_checked(json_bool(m_cfg, "dark"));
        m_settings->set_watch_checked(json_bool(m_cfg, WATCH_ON_START_KEY));
    }
    m_dialogs->information("Restore complete", "Your data has been restored.");
}

void GrantApp::after_first_paint(std::function<void()> fn) {
    m_after_paint = std::move(fn);
    m_after_paint_timer->start(500);
}

void GrantApp::_run_after_paint() {
    if (!m_after_paint) return;
    auto fn = std::move(m_after_paint);
    m_after_paint = nullptr;
    fn();
}

bool GrantApp::event(QEvent* event) {
    // From the next pass of the event loop, so that the paint finishes and
    // reaches the screen first.
    if (event->type() == QEvent::Paint && m_after_paint) m_after_paint_timer->start(0);
    return QMainWindow::event(event);
}

void GrantApp::attach_key_store() {
    fill_keys_from_store(m_cfg);
    if (keys_pending(m_cfg)) store_changed_keys(m_cfg);
    if (m_settings) m_settings->_load_providers_into_ui();
    _update_status();
}

void GrantApp::closeEvent(QCloseEvent* event) {
    // Closed before it was painted (an end request waiting at start): the
    // credential store is attached first, so a clear-text key moves to it
    // before the save below leaves it out of the file.
    _run_after_paint();
    // The file is written as the Settings fields read the document, opened
    // or not.
    m_cfg["profile"] = settings_tab()->_profile();
    _persist_ai_settings();
    // Keys typed since the last Save Settings are stored now, and only then.
    if (keys_pending(m_cfg)) store_changed_keys(m_cfg);
    // The save below also carries a capital edit still waiting for its timer.
    if (m_capital) m_capital->flush_pending_save();
    save();
    m_workers->shutdown(std::chrono::milliseconds(1500));
    end_wait_cursor();
    event->accept();
}

}  // namespace mireldev::ui

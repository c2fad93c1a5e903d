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
#include "ui/application.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/help/guide.h"
#include "ui/pages/pages.h"
#include "ui/resources/logo.h"
#include "ui/services/activity_log.h"
#include "ui/services/pipeline_files.h"
#include "ui/services/update_checker.h"
#include "ui/services/worker_registry.h"
#include "ui/style_sheets.h"
#include "ui/tabs/agent_tab.h"
#include "ui/tabs/capital_tab.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/record_list_page.h"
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
                   QWidget* parent, Application* app)
    : QMainWindow(parent),
      m_options(options),
      m_own_app(app ? nullptr : std::make_unique<Application>()),
      m_app(app ? app : m_own_app.get()),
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

    Document& doc = m_app->document();
    connect(&doc, &Document::section_changed, this, &GrantApp::_on_document_changed);
    // Said once, until a write succeeds again.
    connect(&doc, &Document::save_failed, this, [this](const QString& message) { show_status(message, 15000); });

    m_tabs = new TabWidget(this);
    m_tabs->setObjectName("tabs");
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
        if (m_closed) return;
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
    for (const PageEntry& entry : page_table()) {
        m_tabs->setTabText(static_cast<int>(entry.id), QString::fromUtf8(entry.title));
    }
    _update_status();
    _setup_tray();
    _install_shortcuts();

    _startup_deadline_reminder();

    QTimer::singleShot(500, this, &GrantApp::_maybe_onboard);
    if (m_options.auto_update_check) QTimer::singleShot(1500, this, &GrantApp::_check_for_updates);
    // Nothing reaches out at start unless the user turned it on.
    if (json_bool(doc.data(), WATCH_ON_START_KEY)) {
        QTimer::singleShot(m_options.start_up_watch_delay_ms, this, &GrantApp::_start_up_watch);
    }
}

void GrantApp::ensure_tab(TabId which) { m_slots[static_cast<int>(which)]->ensure_built(); }

bool GrantApp::tab_built(TabId which) const { return m_slots[static_cast<int>(which)]->built(); }

void GrantApp::build_all_tabs() {
    for (int i = 0; i < TAB_COUNT; ++i) ensure_tab(static_cast<TabId>(i));
}

QWidget* GrantApp::page_widget(TabId which) {
    ensure_tab(which);
    return m_pages[static_cast<int>(which)].widget;
}

void GrantApp::_build_tab(TabId which) {
    const PageEntry& entry = page_table()[static_cast<std::size_t>(which)];
    const auto [widget, page] = entry.make(*this);
    m_pages[static_cast<int>(which)] = {widget, page};
    _wire_tab(which);
    // Filled before it is put in its slot, which shows it when the slot is
    // showing: its first paint, and whatever it builds on its first show,
    // see the document's data.
    page->show_section(Section::whole);
    m_slots[static_cast<int>(which)]->set_content(entry.scrolled ? wrap(widget) : widget);
}

void GrantApp::_on_document_changed(const ChangeEvent& event) {
    // The theme first: the pages below redraw in it.
    if (event.section == Section::preferences || event.section == Section::whole) _apply_theme();
    // The page that made the change shows it already.
    for (const Built& built : m_pages) {
        if (!built.page || built.widget == event.origin) continue;
        if (event.section == Section::whole || built.page->shows(event.section))
            built.page->show_section(event.section);
    }
    if (event.section == Section::providers || event.section == Section::whole) _update_status();
}

void GrantApp::_start_up_watch() {
    if (m_closed || !json_bool(document().data(), WATCH_ON_START_KEY)) return;
    search_tab()->check_saved_searches();
    if (start_up_check_due(document().data(), local_today())) pipeline_tab()->check_for_changes(true);
}

void GrantApp::_wire_tab(TabId which) {
    // Each tab's connections are made when it is built. What a tab sends to
    // another goes through the accessors, which build the receiving tab if
    // the user has not opened it yet.
    QWidget* built = m_pages[static_cast<int>(which)].widget;
    switch (which) {
        case TabId::settings: {
            auto* settings = static_cast<SettingsTab*>(built);
            connect(settings, &SettingsTab::save_requested, this, &GrantApp::save_settings_clicked);
            connect(settings, &SettingsTab::backup_requested, this, &GrantApp::backup_data);
            connect(settings, &SettingsTab::restore_requested, this, &GrantApp::restore_data);
            connect(settings, &SettingsTab::dark_toggled, this, &GrantApp::_toggle_dark);
            connect(settings, &SettingsTab::check_updates_requested, this, &GrantApp::_check_updates_clicked);
            break;
        }

        case TabId::search: {
            auto* search = static_cast<SearchTab*>(built);
            ActivityLog& log = m_app->activity_log();
            // The activity log is shown on the Search tab, from its first line.
            for (const QString& line : log.lines()) search->activity_log()->appendPlainText(line);
            connect(&log, &ActivityLog::appended, search->activity_log(), &QPlainTextEdit::appendPlainText);
            connect(search, &SearchTab::add_to_pipeline_requested, this, &GrantApp::add_grant_to_pipeline);
            // What the background checks found waits in the status bar for a click.
            connect(search, &SearchTab::saved_search_news, this, [this](int count) {
                m_news_btn->setText(QString("Saved searches: %1 new results").arg(count));
                m_news_btn->setVisible(count > 0);
            });
            break;
        }

        case TabId::pipeline: {
            auto* pipeline = static_cast<PipelineTab*>(built);
            connect(pipeline, &PipelineTab::goto_tab_requested, this, &GrantApp::_goto_tab);
            // An award's reporting obligation is added by the Awards & Reporting table itself.
            connect(pipeline, &PipelineTab::obligation_requested, this,
                    [this](const Json& record) { awards_tab()->table()->_records_add(record); });
            connect(pipeline, &PipelineTab::changes_found, this, [this](int count, const QString& message) {
                if (count < 0) {
                    show_status(message, 15000);
                    return;
                }
                m_changes_btn->setText(QString("Grants.gov: %1 change(s) to your pipeline").arg(count));
                m_changes_btn->setVisible(true);
            });
            break;
        }

        case TabId::agent:
            // The agent's picks join the pipeline without a log line each.
            connect(static_cast<AgentTab*>(built), &AgentTab::add_to_pipeline_requested, this,
                    [this](const Json& grant) { pipeline_tab()->_add_to_pipeline(grant, false); });
            break;

        case TabId::dashboard: {
            auto* dashboard = static_cast<DashboardTab*>(built);
            // "How it works" opens the help window.
            connect(dashboard, &DashboardTab::help_requested, this, &GrantApp::_show_help);
            // The grant-engine gap in its context, and its funding-needs button
            // is the capital plan's action.
            dashboard->set_engine3_source(
                [this] { return capital::engine3_context(capital::stored_engine3_gap(document().data())); });
            dashboard->set_find_grants_available(true);
            connect(dashboard, &DashboardTab::find_grants_requested, this,
                    [this] { capital_tab()->_find_grants_for_needs(); });
            break;
        }

        case TabId::capital:
            // A goal in the agent's box with its tab shown, then a run.
            connect(static_cast<CapitalTab*>(built), &CapitalTab::agent_goal_requested, this,
                    &GrantApp::send_goal_to_agent);
            connect(static_cast<CapitalTab*>(built), &CapitalTab::agent_run_requested, this, [this] { run_agent(); });
            break;

        case TabId::drafts:
            // The drafting actions that live on the Search tab.
            connect(static_cast<DraftsTab*>(built), &DraftsTab::compliance_check_requested, this,
                    [this] { search_tab()->_compliance_check(); });
            connect(static_cast<DraftsTab*>(built), &DraftsTab::answer_question_requested, this,
                    [this] { search_tab()->_answer_question(); });
            break;

        case TabId::funders:
        case TabId::awards: break;
    }
}

bool GrantApp::add_grant_to_pipeline(const Json& grant) { return pipeline_tab()->_add_to_pipeline(grant); }

GrantApp::~GrantApp() {
    // A cell editor still open commits when focus leaves it during teardown;
    // by then this window can no longer serve the tab that would receive it.
    for (auto* view : findChildren<QAbstractItemView*>()) view->blockSignals(true);
}

QWidget* GrantApp::wrap(QWidget* page) { return new TabPage(page); }

// The accessors build the page when it is not built yet; the Agent page is
// built with the window.
AgentTab* GrantApp::agent_tab() { return page<AgentTab>(); }
DashboardTab* GrantApp::dashboard_tab() { return page<DashboardTab>(); }
SearchTab* GrantApp::search_tab() { return page<SearchTab>(); }
PipelineTab* GrantApp::pipeline_tab() { return page<PipelineTab>(); }
DraftsTab* GrantApp::drafts_tab() { return page<DraftsTab>(); }
CapitalTab* GrantApp::capital_tab() { return page<CapitalTab>(); }
RecordListPage* GrantApp::funders_tab() { return dynamic_cast<RecordListPage*>(page_widget(TabId::funders)); }
RecordListPage* GrantApp::awards_tab() { return dynamic_cast<RecordListPage*>(page_widget(TabId::awards)); }
SettingsTab* GrantApp::settings_tab() { return page<SettingsTab>(); }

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

QString GrantApp::tab_title(int index) const {
    // Tab texts double a literal "&" so that it is not taken for a mnemonic.
    return m_tabs->tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

Document& GrantApp::document() const { return m_app->document(); }
WorkerRegistry& GrantApp::workers() { return m_app->workers(); }

Library* GrantApp::library() {
    Library* library = m_app->library();
    if (const QString notice = m_app->take_library_notice(); !notice.isEmpty())
        dialogs().warning("Passage library", notice);
    return library;
}
bool GrantApp::keys_remembered() const { return m_app->keys_remembered(); }

void GrantApp::warn_no_key(const QString& phrase) { settings_tab()->_warn_no_key(phrase); }

void GrantApp::open_settings() { _goto_tab(TabId::settings); }

void GrantApp::show_status(const QString& text, int timeout_ms) {
    if (m_statusbar) m_statusbar->showMessage(text, timeout_ms);
}

const Json& GrantApp::results() const {
    // No search has run before the Search tab exists.
    static const Json none = Json::array();
    const auto* search = dynamic_cast<const SearchTab*>(m_pages[static_cast<int>(TabId::search)].widget);
    return search ? search->results() : none;
}

void GrantApp::_log(const QString& line) { m_app->activity_log().append(line); }

void GrantApp::_goto_tab(TabId which) { m_tabs->setCurrentIndex(static_cast<int>(which)); }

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
    const bool dark = json_bool(document().data(), "dark");
    if (m_theme_applied && *m_theme_applied == dark) return;
    m_theme_applied = dark;
    apply_theme(*app, dark);
}

// The theme follows the document's change (_on_document_changed).
void GrantApp::_toggle_dark(bool on) { document().set_value("dark", on); }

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
        agent_tab()->focus_goal();
    });
    add(QKeySequence(Qt::Key_F1), &GrantApp::_ask_mirel);
}

void GrantApp::send_goal_to_agent(const QString& goal) {
    agent_tab()->set_goal(goal);
    _goto_tab(TabId::agent);
}

void GrantApp::run_agent(const QString& goal) {
    if (!goal.isEmpty()) agent_tab()->set_goal(goal);
    _goto_tab(TabId::agent);
    agent_tab()->run_agent();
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
    m_pages[index].page->on_shown();
}

void GrantApp::_refresh_dashboard() {
    if (tab_built(TabId::dashboard)) dashboard_tab()->_refresh_dashboard();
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
    if (m_closed || json_bool(document().data(), "onboarded")) return;
    show_welcome(this, desktop(), [this] { open_settings(); });
    // However the window was closed, it is not shown again for this document.
    document().set_value("onboarded", true);
}

DeadlineScan GrantApp::_upcoming_and_overdue() const { return m_app->upcoming_and_overdue(local_today()); }

std::vector<SetupStep> GrantApp::_getting_started_status() const {
    return ui::_getting_started_status(profile(), llm(), document().data(), !results().empty());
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

void GrantApp::save_settings_clicked() {
    // Every field is in the document already, in the form it was typed; the
    // tab's own form goes in now, the keys reach the credential store here,
    // where they may have changed, and the file is written at once.
    settings_tab()->commit_all();
    m_app->store_changed_keys();
    const bool ok = document().flush();
    m_dialogs->information("Settings", ok ? "Saved." : "Could not write config.");
}

void GrantApp::backup_data() {
    settings_tab()->commit_all();
    m_app->backup_data(*m_dialogs);
}

void GrantApp::restore_data() {
    if (m_app->restore_data(*m_dialogs)) m_dialogs->information("Restore complete", "Your data has been restored.");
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
    if (m_closed) return;
    // The document announces the keys it was given; Settings and the status
    // line follow.
    m_app->attach_key_store();
}

void GrantApp::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    // Closed before it was painted (an end request waiting at start): the
    // credential store is attached first, so a clear-text key moves to it
    // before the save below leaves it out of the file.
    _run_after_paint();
    m_closed = true;
    // In order: results muted and workers cancelled, an open cell editor
    // committed into the document, changed keys stored, the document written.
    m_app->shut_down(std::chrono::milliseconds(1500), [this] {
        // Moving the current cell away commits the editor on it.
        for (auto* view : findChildren<QAbstractItemView*>()) {
            if (view->currentIndex().isValid()) view->setCurrentIndex(QModelIndex());
        }
        // The file holds the settings as the Settings tab reads them, opened or not.
        settings_tab()->commit_all();
    });
    end_wait_cursor();
    event->accept();
}

}  // namespace mireldev::ui

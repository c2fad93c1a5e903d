/*
 * Draws the pipeline summary tab from the document and runs two AI jobs from it. The constructor
 * only builds widgets; `_refresh_dashboard` fills them, recomputing the statistics, KPI cards,
 * odds and deadline rows from the `pipeline` list on every call. Charts are built late, at the
 * first show, so a refresh leaves its counts, sums and odds in members that `build_charts` can
 * draw from. The AI jobs, one for next actions and one for reviewing a draft file, each have their
 * own worker slot and report back through a done or failed callback, which first ends the busy
 * display and then shows the outcome.
 */
#include "ui/tabs/dashboard_tab.h"

#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"
#include "core/pipeline/dashboard.h"
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"
#include "core/pipeline/pipeline_constants.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"
#include "ui/help/guide.h"
#include "ui/services/draft_files.h"
#include "ui/services/pipeline_files.h"
#include "ui/text_conv.h"
#include "ui/widgets/dashboard_charts.h"
#include "workers/model_workers.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace mireldev::ui {

namespace {

// Shared by the button's construction and `end_next_action`, which puts this text back after a run
// has replaced it with "Thinking...".
const QString NEXT_ACTION_LABEL = QString::fromUtf8("\u2728  What should I do next?");
// Upper limit, in pixels, for the height reserved for the charts.
constexpr int CHART_MAX_HEIGHT = 230;

// Returns a reference, either into `doc` or to one shared empty array, so callers can loop and
// take sizes without checking for a missing key or a wrong type. The reference holds only as long
// as `doc` lives and the list is not changed, so `doc` must not be a temporary.
const Json& list_view(const Json& doc, const char* key) {
    static const Json empty = Json::array();
    if (!doc.is_object()) return empty;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? *it : empty;
}

bool web_link(const QString& link) {
    const QString scheme = QUrl(link.trimmed()).scheme().toLower();
    return scheme == "http" || scheme == "https";
}

}  // namespace

// The deadline table's rows: one per dated entry, copied out of the document
// at refresh so that later edits of the document cannot leave it dangling.
class DeadlineModel final : public QAbstractTableModel {
public:
    // Must stay the position of "Days left" in the header titles and of the default case in
    // `data`, because the double-click handler fetches the link from this column.
    static constexpr int COL_DAYS = 4;
    // Carried by the "Days left" cell: the entry's link.
    static constexpr int LinkRole = Qt::UserRole;

    // `_refresh_dashboard` fills rows by position, so the order of the members matters: five
    // strings, with the link last, then the days. A negative `days` means the deadline has passed.
    struct Row {
        QString title, funder, stage, deadline, link;
        int days = 0;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole table. Views drop their selection and any index they hold, so no
    // QModelIndex may be kept across a refresh.
    void set_rows(std::vector<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // Zero below a valid parent marks the model as a flat table; without that test each cell would
    // seem to have child rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }

    // The range test guards the lookup in `titles`. Row headers and other roles go to the base
    // class, which numbers the rows from 1.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const titles[] = {"Title", "Funder", "Stage", "Deadline", "Days left"};
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 5) {
            return QString(titles[section]);
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Colours depend on the row's days alone and not on the column, so a whole row is tinted
    // alike.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Row& r = m_rows[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                switch (index.column()) {
                    case 0: return r.title;
                    case 1: return r.funder;
                    case 2: return r.stage;
                    case 3: return r.deadline;
                    default: return QString::number(r.days);
                }
            case Qt::BackgroundRole:
                // The overdue test has to come first, as a negative count also satisfies the next
                // one. A row at -3 turns red, one at 0 up to DEADLINE_SOON_DAYS turns yellow, and
                // a later one keeps the view's own background.
                if (r.days < 0) return QColor(255, 200, 200);
                if (r.days <= DEADLINE_SOON_DAYS) return QColor(255, 235, 180);
                return {};
            case Qt::ForegroundRole:
                // Light urgency backgrounds keep dark text in either theme.
                if (r.days <= DEADLINE_SOON_DAYS) return QColor(0x22, 0x28, 0x38);
                return {};
            case LinkRole: return index.column() == COL_DAYS ? QVariant(r.link) : QVariant();
            default: return {};
        }
    }

private:
    std::vector<Row> m_rows;
};

// Adds the widgets from top to bottom in the order they appear. No pipeline data is read here, so
// the cards show a dash and the table stays empty until the first refresh.
DashboardTab::DashboardTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("dashboardTab");
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(build_setup_group());

    auto* kpis = new QHBoxLayout;
    kpis->setSpacing(10);
    // Each card carries the address of the member that will point to its number label;
    // `_make_kpi_card` writes through it, and `_refresh_dashboard` later sets the text through
    // that member.
    const struct {
        const char* caption;
        const char* accent;
        QLabel** number;
    } cards[] = {
        {"TRACKED", "#1b4f8c", &m_kpi_tracked},        {"REQUESTED", "#d22630", &m_kpi_requested},
        {"AWARDED", "#2e8b57", &m_kpi_awarded},        {"WIN RATE", "#dd8a1e", &m_kpi_win},
        {"DUE \u2264 14 DAYS", "#c0563a", &m_kpi_due},
    };
    for (const auto& c : cards) kpis->addWidget(_make_kpi_card(QString::fromUtf8(c.caption), c.accent, c.number));
    layout->addLayout(kpis);

    m_summary = new QLabel("Pipeline summary will appear here.", this);
    m_summary->setObjectName("summary_label");
    m_summary->setWordWrap(true);
    m_summary->setStyleSheet("padding: 6px 2px; color: #6b7385;");
    layout->addWidget(m_summary);

    // Holds the charts' room until the tab is first shown and they are built.
    m_chart_slot = new QWidget(this);
    m_chart_slot->setObjectName("chart_slot");
    // The height follows the screen's resolution up to the limit: at 96 dpi 2.6 * 96 rounds to 250
    // and is cut to 230, at 72 dpi it gives 187. Being fixed, it keeps the layout from jumping
    // when the charts arrive.
    m_chart_slot->setFixedHeight(std::min(CHART_MAX_HEIGHT, qRound(2.6 * logicalDpiY())));
    auto* slot_layout = new QHBoxLayout(m_chart_slot);
    slot_layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chart_slot);

    m_odds_label = new QLabel(this);
    m_odds_label->setObjectName("odds_label");
    m_odds_label->setWordWrap(true);
    m_odds_label->setStyleSheet("padding: 2px 2px; color: #6b7385;");
    layout->addWidget(m_odds_label);

    auto* table_label = new QLabel("Upcoming & overdue deadlines (double-click a row to open its link):", this);
    table_label->setObjectName("deadline_label");
    layout->addWidget(table_label);

    m_model = new DeadlineModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName("deadline_table");
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setMinimumHeight(300);
    m_table->verticalHeader()->setDefaultSectionSize(32);
    QHeaderView* header = m_table->horizontalHeader();
    // The call without a column sets all of them, so it must precede the one that makes the title
    // column take the leftover width.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setColumnWidth(1, 190);
    m_table->setColumnWidth(2, 110);
    // Room for the longest written-out date in the style sheet's 14 px font
    // (it is applied after the tabs are built).
    QFont sheet_font = m_table->font();
    sheet_font.setPixelSize(14);
    m_table->setColumnWidth(3, std::max(130, QFontMetrics(sheet_font).horizontalAdvance("September 30, 2026") + 28));
    m_table->setColumnWidth(4, 90);
    connect(m_table, &QTableView::doubleClicked, this, &DashboardTab::_on_deadline_double_click);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    // `slot` is generic so that both member functions and lambdas fit. With `this` as the context
    // object, the connection ends when the tab is destroyed.
    const auto add_button = [this, buttons](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    add_button("Refresh Dashboard", "refresh_dashboard_btn", &DashboardTab::_refresh_dashboard);
    add_button("Export Deadlines (.ics)", "export_ics_btn", [this] { write_deadline_calendar(m_ctx); });
    add_button("Printable Report (HTML)", "report_btn", [this] { write_pipeline_report(m_ctx); });
    add_button("Improve a Draft with AI...", "review_draft_btn", &DashboardTab::review_draft_file);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_review_progress = new QProgressBar(this);
    m_review_progress->setObjectName("review_progress");
    // An empty range makes the bar run without a percentage, as the worker's callbacks report no
    // progress figure.
    m_review_progress->setRange(0, 0);
    m_review_progress->hide();
    // The bar simply follows the signal, so the review code never touches it and other listeners
    // can show the same state.
    connect(this, &DashboardTab::review_busy_changed, m_review_progress, &QWidget::setVisible);
    layout->addWidget(m_review_progress);

    layout->addWidget(build_insights_group());
}

// The card starts without a parent and gets one, and with it an owner, through the layout it is
// added to. `number` may be null when the caller has no use for the value label.
QFrame* DashboardTab::_make_kpi_card(const QString& caption, const QString& accent, QLabel** number) {
    auto* card = new QFrame;
    card->setObjectName("kpiCard");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 11, 14, 11);
    column->setSpacing(2);
    auto* value = new QLabel(QString::fromUtf8("\u2013"));
    value->setObjectName("kpiNumber");
    value->setStyleSheet("color: " + accent + ";");
    auto* label = new QLabel(caption);
    label->setObjectName("kpiCaption");
    column->addWidget(value);
    column->addWidget(label);
    if (number) *number = value;
    return card;
}

// Builds the frame of the card; its text and its visibility come from `fill_setup_card` at each
// refresh.
QGroupBox* DashboardTab::build_setup_group() {
    m_setup_group = new QGroupBox(QString::fromUtf8("\U0001F680  Getting Started"), this);
    m_setup_group->setObjectName("getting_started_group");
    auto* column = new QVBoxLayout(m_setup_group);
    m_setup_label = new QLabel(m_setup_group);
    m_setup_label->setObjectName("getting_started_label");
    m_setup_label->setTextFormat(Qt::RichText);
    m_setup_label->setWordWrap(true);
    column->addWidget(m_setup_label);
    auto* row = new QHBoxLayout;
    auto* settings = new QPushButton("Open Settings to finish setup", m_setup_group);
    settings->setObjectName("finish_setup_btn");
    connect(settings, &QPushButton::clicked, this, [this] { m_ctx.open_settings(); });
    auto* how = new QPushButton("How it works", m_setup_group);
    how->setObjectName("how_it_works_btn");
    connect(how, &QPushButton::clicked, this, &DashboardTab::help_requested);
    row->addWidget(settings);
    row->addWidget(how);
    row->addStretch(1);
    column->addLayout(row);
    return m_setup_group;
}

QGroupBox* DashboardTab::build_insights_group() {
    // A group box title takes "&" for a mnemonic; "&&" shows one.
    auto* group = new QGroupBox("AI Insights && Actions", this);
    group->setObjectName("ai_insights_group");
    auto* column = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    m_next_btn = new QPushButton(NEXT_ACTION_LABEL, group);
    m_next_btn->setObjectName("next_action_btn");
    connect(m_next_btn, &QPushButton::clicked, this, &DashboardTab::_ai_next_actions);
    m_find_grants_btn = new QPushButton(QString::fromUtf8("\U0001F3AF  Find grants for our funding needs"), group);
    m_find_grants_btn->setObjectName("find_grants_btn");
    m_find_grants_btn->setToolTip(
        "Reads your capital plan's grant funding gap and launches the AI agent to find matching funders.");
    // Stays off until `set_find_grants_available(true)` is called from outside. The click merely
    // emits `find_grants_requested`; the search itself is left to whoever is connected.
    m_find_grants_btn->setEnabled(false);
    connect(m_find_grants_btn, &QPushButton::clicked, this, &DashboardTab::find_grants_requested);
    row->addWidget(m_next_btn);
    row->addWidget(m_find_grants_btn);
    row->addStretch(1);
    column->addLayout(row);
    m_insights_progress = new QProgressBar(group);
    m_insights_progress->setObjectName("insights_progress");
    m_insights_progress->setRange(0, 0);
    m_insights_progress->hide();
    column->addWidget(m_insights_progress);
    m_insights_output = new QPlainTextEdit(group);
    m_insights_output->setObjectName("insights_output");
    m_insights_output->setReadOnly(true);
    m_insights_output->setMinimumHeight(150);
    m_insights_output->setPlaceholderText(
        "Click 'What should I do next?' for an AI action plan based on your pipeline, deadlines, drafts, and the "
        "capital plan's grant funding gap.");
    column->addWidget(m_insights_output);
    return group;
}

void DashboardTab::set_find_grants_available(bool available) { m_find_grants_btn->setEnabled(available); }

// Read from the document at each drawing instead of being cached, so a changed theme takes effect
// with the next draw.
bool DashboardTab::dark() const { return json_bool(m_ctx.document().data(), "dark"); }

// Runs at every show, but the null test lets the charts be built once only.
void DashboardTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_charts) build_charts();
}

// Draws at once from the values the last refresh left behind; otherwise the charts would stay
// blank until the next pipeline change.
void DashboardTab::build_charts() {
    m_charts = new DashboardCharts(m_chart_slot);
    m_chart_slot->layout()->addWidget(m_charts);
    m_charts->draw(m_stage_counts, m_requested, m_awarded, dark());
    m_charts->draw_odds(m_odds);
}

// Rebuilds the checklist from scratch. With 3 of 5 steps done it reads "3/5" and the two open
// steps show their hints; at 5 of 5, or with no steps at all, `done < total` is false and the card
// hides.
void DashboardTab::fill_setup_card() {
    const std::vector<SetupStep> steps =
        _getting_started_status(m_ctx.profile(), m_ctx.llm(), m_ctx.document().data(), m_ctx.has_results());
    int done = 0;
    QString items;
    for (const SetupStep& step : steps) {
        if (step.done) ++done;
        const QString mark = QString::fromUtf8(step.done ? "\u2705" : "\u2b1c");
        const QString tail =
            step.done ? QString() : " &nbsp;<span style='color:#8a94a6;'>&mdash; " + step.hint + "</span>";
        items += "<div>" + mark + "&nbsp; " + step.label + tail + "</div>";
    }
    const int total = static_cast<int>(steps.size());
    m_setup_group->setVisible(done < total);
    m_setup_label->setText("<b>" + QString::number(done) + "/" + QString::number(total) +
                           " complete.</b> Finish setup to unlock complete, submission-ready drafts:<br>" + items);
}

// Other sections cause a refresh even while the tab is hidden, which keeps the stored chart values
// current for the first show.
void DashboardTab::show_section(Section section) {
    // Settings change with every key typed; only the setup card reads them,
    // and the tab is redrawn whenever it is brought to the front.
    if ((section == Section::profile || section == Section::providers) && !isVisible()) return;
    _refresh_dashboard();
}

// Everything shown is derived from the one `pipeline` reference taken at the top, so the document
// must not be changed before the rows have been copied out.
void DashboardTab::_refresh_dashboard() {
    const Json& pipeline = list_view(m_ctx.document().data(), "pipeline");
    const PipelineStats stats = pipeline_stats(pipeline);

    fill_setup_card();

    QStringList stages;
    // Without the clear, each refresh would append another set of counts. Afterwards the list
    // holds one count per stage, in the order of STAGES.
    m_stage_counts.clear();
    for (const auto s : STAGES) {
        const int n = stats.stage_count(s);
        m_stage_counts.push_back(n);
        stages << qs(s) + ": <b>" + QString::number(n) + "</b>";
    }
    m_requested = stats.requested;
    m_awarded = stats.awarded;
    m_summary->setText("<b>" + QString::number(stats.count) + "</b> opportunities tracked &nbsp;|&nbsp; " +
                       stages.join(" &nbsp;") + "<br>Total requested: <b>" + qs(format_money(stats.requested)) +
                       "</b> &nbsp;|&nbsp; Total awarded: <b>" + qs(format_money(stats.awarded)) +
                       "</b> &nbsp;|&nbsp; Win rate (decided): <b>" + qs(format_percent(stats.win)) + "</b>");

    // Follows every stage change: the dashboard hears each pipeline change.
    m_odds = calibrate(pipeline, local_today());
    m_odds_label->setText(qs(calibration_verdict(m_odds)));
    // Null until the first show; the members set above then wait for `build_charts`.
    if (m_charts) {
        m_charts->draw(m_stage_counts, m_requested, m_awarded, dark());
        m_charts->draw_odds(m_odds);
    }

    const std::vector<DashboardDeadline> dated = dashboard_deadlines(pipeline, local_today());
    m_kpi_tracked->setText(QString::number(stats.count));
    m_kpi_requested->setText(qs(format_money(stats.requested)));
    m_kpi_awarded->setText(qs(format_money(stats.awarded)));
    m_kpi_win->setText(qs(format_percent(stats.win)));
    m_kpi_due->setText(QString::number(due_count(dated)));

    std::vector<DeadlineModel::Row> rows;
    rows.reserve(dated.size());
    for (const DashboardDeadline& d : dated) {
        // `d.index` is a position in the list given to `dashboard_deadlines`, so it must be
        // applied to that same list.
        const Json& e = pipeline[d.index];
        rows.push_back({qs(json_text(e, "Title")), qs(json_text(e, "Funder")), qs(entry_stage(e)),
                        qs(json_text(e, "Deadline")), qs(json_text(e, "Link")), d.days});
    }
    // One reset: the view relays out once, however many rows.
    m_table->setUpdatesEnabled(false);
    m_model->set_rows(std::move(rows));
    m_table->setUpdatesEnabled(true);
}

// Gathers what the model is told about the current state. Drafts enter as a count, without their
// text.
Json DashboardTab::_dashboard_context() const {
    const Json& pipeline = list_view(m_ctx.document().data(), "pipeline");
    Json context = dashboard_context(m_ctx.profile(), pipeline_stats(pipeline), pipeline,
                                     dashboard_deadlines(pipeline, local_today()),
                                     list_view(m_ctx.document().data(), "drafts").size());
    // The gap provider is optional. When it is unset, or returns an empty object or something
    // other than an object, the "engine3" key is left out altogether.
    if (m_engine3) {
        Json gap = m_engine3();
        if (gap.is_object() && !gap.empty()) context["engine3"] = std::move(gap);
    }
    return context;
}

// Works from any column, since the link is fetched from the row's "Days left" cell. An empty link
// or one that is not http or https is ignored without a message.
void DashboardTab::_on_deadline_double_click(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QString link = m_model->index(index.row(), DeadlineModel::COL_DAYS).data(DeadlineModel::LinkRole).toString();
    if (!link.isEmpty() && web_link(link)) m_ctx.desktop().open_url(link.trimmed());
}

// The checks come before any change to the controls, so an early return has nothing to undo. The
// context is built here, before the worker starts, so the run describes the pipeline as it was at
// the click.
void DashboardTab::_ai_next_actions() {
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("AI insights");
        return;
    }
    if (m_next_action_worker.busy()) return;
    m_next_btn->setEnabled(false);
    m_next_btn->setText("Thinking...");
    m_insights_progress->show();
    auto* worker = m_ctx.workers().start<workers::NextActionWorker>(
        &m_next_action_worker, m_ctx.service_hosts(),
        {[this](const QString& line) { m_ctx.log(line); }, [this](const QString& t) { _on_next_action_done(t); },
         [this](const QString& m) { _on_next_action_failed(m); }},
        m_ctx.llm(), _dashboard_context());
    // A null result means that no worker was started and no callback will follow, so the controls
    // must be restored here.
    if (!worker) end_next_action();
}

// The one place that undoes the busy state, shared by success, failure and a run that did not
// start.
void DashboardTab::end_next_action() {
    m_insights_progress->hide();
    m_next_btn->setEnabled(true);
    m_next_btn->setText(NEXT_ACTION_LABEL);
}

void DashboardTab::_on_next_action_done(const QString& text) {
    end_next_action();
    m_insights_output->setPlainText(text);
}

// Restores the button before the dialog opens, so the tab does not look busy behind the message.
void DashboardTab::_on_next_action_failed(const QString& message) {
    end_next_action();
    m_ctx.dialogs().critical("AI insights failed", message);
}

// Asks for a file, reads its text and hands it to the review worker. Cancelling, a read error or
// an empty file each return before the busy signal is sent, so the progress bar is not left
// running.
void DashboardTab::review_draft_file() {
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("AI review");
        return;
    }
    const QString path = m_ctx.dialogs().open_file("Choose a draft to improve", QDir::homePath(),
                                                   "Documents (*.docx *.txt);;All files (*)");
    if (path.isEmpty()) return;
    std::string text;
    try {
        text = read_text_from_file(_fs_path(path));
    } catch (const std::exception& e) {
        m_ctx.dialogs().critical("Could not read file", QString::fromUtf8(e.what()));
        return;
    }
    // A file holding nothing but white space counts as empty, which spares a model call on it.
    if (trim(text).empty()) {
        m_ctx.dialogs().information("Empty", "That file has no readable text.");
        return;
    }
    // Returns before the signal, so a review already under way keeps its slot and its progress
    // bar.
    if (m_review_worker.busy()) return;
    emit review_busy_changed(true);
    m_ctx.workers().start<workers::AIReviewWorker>(
        &m_review_worker, m_ctx.service_hosts(),
        {[this](const QString& line) { m_ctx.log(line); }, [this](const QString& t) { _on_review_done(t); },
         [this](const QString& m) { _on_review_failed(m); }},
        QString::fromStdString(text), m_ctx.llm());
}

void DashboardTab::_on_review_failed(const QString& message) {
    emit review_busy_changed(false);
    m_ctx.dialogs().critical("AI review failed", message);
}

// Ends the busy state first, then asks where to save. The suggested name carries the time to the
// minute, so two reviews finished in the same minute suggest the same name. Cancelling returns
// without writing a file.
void DashboardTab::_on_review_done(const QString& text) {
    emit review_busy_changed(false);
    const QString name = "Draft_review_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmm") + ".docx";
    const QString chosen = m_ctx.dialogs().save_file("Save review + rewrite", QDir::home().filePath(name),
                                                     "Word document (*.docx);;Text file (*.txt)");
    if (chosen.isEmpty()) return;
    // The review concerns a file the user picked and not a pipeline entry, so these fields get
    // fixed texts.
    DraftMeta meta;
    meta.funder = "(review)";
    meta.title = "AI critique & strengthened draft";
    meta.close = "N/A";
    // `_draft_target` may settle on a path other than `chosen`, so the format test, the writing,
    // the message and the opening all use `path`.
    const QString path = _draft_target(chosen);
    try {
        // The ending decides the format, whatever its case: "a.TXT" is written as plain text, and
        // any other ending goes to the Word writer.
        if (path.endsWith(".txt", Qt::CaseInsensitive)) {
            save_ai_txt(_fs_path(path), meta, text.toStdString());
        } else {
            save_ai_docx(_fs_path(path), meta, text.toStdString());
        }
    } catch (const std::exception& e) {
        m_ctx.dialogs().critical("Save failed", QString::fromUtf8(e.what()));
        return;
    }
    m_ctx.dialogs().information("Review saved", "Saved to:\n" + path);
    m_ctx.desktop().open_file(QFileInfo(path).absoluteFilePath());
}

}  // namespace mireldev::ui

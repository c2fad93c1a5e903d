/*
 * Keeps a set of input boxes, the document's capital record and the projected figures in
 * agreement, and builds briefs, reports and grant goals from them. Control centres on
 * _recalc_capital: an edited box or selector leads there, and it reads the widgets, stores the
 * record if it differs, and redraws the table, chart and labels. Loading goes the other way, from
 * document to widgets, under m_loading so that half-filled boxes are not written back. The actions
 * read the widgets again through _capital_from_ui, except _find_grants_for_needs, which works from
 * the stored document. The chart is created on first show, so the latest projection is kept for
 * it.
 */
#include "ui/tabs/capital_tab.h"

#include "core/documents/board_report.h"
#include "core/documents/draft_writers.h"
#include "core/platform/platform.h"
#include "core/storage/org_profile.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"
#include "ui/text_conv.h"
#include "ui/widgets/capital_chart.h"
#include "ui/widgets/tab_page.h"
#include "workers/model_workers.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace mireldev::ui {

using capital::CapitalAssumptions;
using FieldKind = CapitalTab::FieldKind;

// Each key does three jobs: it names the lever in CapitalAssumptions, finds the tooltip, and forms
// the box's object name, as in engine1_base_input. The lever lookup is dereferenced without a
// test, so a key that CapitalAssumptions does not know would crash on load. The order here is the
// order of the rows on screen.
const std::array<CapitalTab::Field, 10> CapitalTab::CAP_FIELDS{{
    {"engine1_base", "Engine 1 base-year ($)", FieldKind::money},
    {"engine2_base", "Engine 2 base-year ($)", FieldKind::money},
    {"engine3_base", "Engine 3 base-year / target ($)", FieldKind::money},
    {"engine4_base", "Engine 4 base-year ($)", FieldKind::money},
    {"engine1_growth", "Engine 1 growth /yr", FieldKind::pct},
    {"engine2_growth", "Engine 2 growth /yr", FieldKind::pct},
    {"engine3_growth", "Engine 3 growth /yr", FieldKind::pct},
    {"engine4_growth", "Engine 4 growth /yr", FieldKind::pct},
    {"program_share", "Share of funds to programs", FieldKind::pct},
    {"cost_to_raise", "Cost to raise $1", FieldKind::pct},
}};

// The same rules as for CAP_FIELDS. Both lists end up in the one m_spins vector, so a key must not
// appear in both: spin() would find only the first box.
const std::array<CapitalTab::Field, 9> CapitalTab::CAP_FUNNEL{{
    {"new_donors", "New donors / year", FieldKind::count},
    {"avg_one_time_gift", "Avg one-time gift ($)", FieldKind::money},
    {"second_gift_rate", "Second-gift rate", FieldKind::pct},
    {"monthly_conversion_rate", "Monthly (sustainer) conversion", FieldKind::pct},
    {"avg_monthly_gift", "Avg monthly gift ($)", FieldKind::money},
    {"sustainer_retention", "Sustainer 12-mo retention", FieldKind::pct},
    {"starting_sustainers", "Starting active sustainers", FieldKind::count},
    {"sustainer_upgrade_rate", "Annual upgrade rate", FieldKind::pct},
    {"avg_upgrade_amount", "Avg upgrade ($/mo)", FieldKind::money},
}};

namespace {

// Holds HTML entities, so it belongs in labels set to rich text; in plain text the entities would
// show literally.
const QString SEP = QStringLiteral("&nbsp;|&nbsp;");
const QString AI_BTN_TEXT = QStringLiteral("Analyze capital plan with AI");
const QStringList TABLE_HEADERS{"Engine", "Base Year", "Year 1", "Year 2", "Year 3"};

// Looked up by key in tooltip(). A lever without an entry still works and just has no tooltip.
const std::pair<std::string_view, const char*> TOOLTIPS[] = {
    {"engine1_base",
     "Engine 1 = individual giving (mail, online, Harvestbell). Enter last year's total from individuals."},
    {"engine2_base",
     "Engine 2 = major gifts, bequests & planned giving. Enter last year's total from major and planned gifts."},
    {"engine3_base",
     "Engine 3 = grants & institutional funding. Base-year total or target \u2014 this engine is driven by your "
     "grant pipeline."},
    {"engine4_base", "Engine 4 = events & community fundraising. Enter last year's total from events."},
    {"engine1_growth", "Assumed year-over-year growth for individual giving, before the scenario multiplier."},
    {"engine2_growth", "Assumed year-over-year growth for major & planned gifts, before the scenario."},
    {"engine3_growth", "Assumed year-over-year growth for grants, before the scenario."},
    {"engine4_growth", "Assumed year-over-year growth for events, before the scenario."},
    {"program_share",
     "Share of each dollar raised that goes to programs (vs. admin & fundraising). Many nonprofits target "
     "75\u201385%."},
    {"cost_to_raise",
     "Cost to raise one dollar, as a percent \u2014 20% means $0.20 spent to raise $1. Lower is better."},
    {"new_donors", "How many brand-new donors you expect to gain each year."},
    {"avg_one_time_gift", "Average size of a first / one-time gift."},
    {"second_gift_rate", "Of new donors, the share who give a second time \u2014 typically 20\u201330%."},
    {"monthly_conversion_rate", "Share of donors you convert to monthly (sustainer) giving \u2014 often 5\u201315%."},
    {"avg_monthly_gift", "Average monthly gift from a sustainer."},
    {"sustainer_retention", "Share of monthly donors still giving after 12 months. Strong programs keep 80%+."},
    {"starting_sustainers", "How many active monthly donors you have today."},
    {"sustainer_upgrade_rate", "Share of sustainers who increase their gift each year."},
    {"avg_upgrade_amount", "Average monthly increase when a sustainer upgrades."},
};

QString money(double v) { return qs(format_money(v)); }

// A fraction as a whole percentage, halves to the even neighbour.
QString percent(double fraction) {
    // nearbyint follows the current rounding mode, by default halves to even: 0.125 becomes 12.5
    // and then 12, while 0.375 becomes 37.5 and then 38.
    double v = std::nearbyint(fraction * 100.0);
    // Infinity and NaN are shown as 0%. The comparison is also true for negative zero, so -0.004,
    // which rounds to -0, prints as 0% and not as -0%.
    if (!std::isfinite(v) || v == 0.0) v = 0.0;
    return QString::number(v, 'f', 0) + "%";
}

// Year first and without separators, so the files named with it sort by date and the name holds no
// character a file system refuses.
QString eight_digit_today() { return QDate::currentDate().toString("yyyyMMdd"); }

// The kind decides the unit on screen as well as the limits. A pct box shows 0 to 100 where the
// model holds 0 to 1; the conversion is left to _load_capital_into_ui and _capital_from_ui, which
// must stay each other's inverse. With one decimal, the finest step a pct box can hold is 0.001 of
// the model's fraction. The box is returned without a parent and gets one when it is added to a
// layout.
QDoubleSpinBox* make_spin(FieldKind kind) {
    auto* box = new QDoubleSpinBox;
    switch (kind) {
        case FieldKind::money:
            box->setRange(0, 1'000'000'000);
            box->setDecimals(0);
            box->setPrefix("$ ");
            box->setGroupSeparatorShown(true);
            box->setSingleStep(1000);
            break;
        case FieldKind::pct:
            box->setRange(0, 100);
            box->setDecimals(1);
            box->setSuffix(" %");
            box->setSingleStep(1.0);
            break;
        case FieldKind::count:
            box->setRange(0, 100'000'000);
            box->setDecimals(0);
            box->setGroupSeparatorShown(true);
            box->setSingleStep(100);
            break;
    }
    box->setMinimumWidth(150);
    return box;
}

QGroupBox* group(const QString& title, const char* name) {
    auto* g = new QGroupBox(title);
    g->setObjectName(name);
    return g;
}

}  // namespace

// A linear search is enough for a list this short, which is read only while the tab is built. An
// unknown key gives an empty string, which Qt treats as no tooltip.
QString CapitalTab::tooltip(std::string_view key) {
    for (const auto& [k, text] : TOOLTIPS) {
        if (k == key) return QString::fromUtf8(text);
    }
    return {};
}

// Builds the widgets and leaves the figures blank: no value is loaded and nothing is calculated
// here. That happens when show_section is called or an input changes. Widgets made without a
// parent are adopted when their layout is attached to a page or group.
CapitalTab::CapitalTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("capitalTab");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Its own scroll area, which lays the page out only on first show.
    auto* page = new QWidget;
    page->setObjectName("capital_page");
    auto* scroll = new TabPage(page);
    scroll->setObjectName("capital_scroll");
    outer->addWidget(scroll);
    auto* v = new QVBoxLayout(page);

    auto* intro = new QLabel(
        "<b>Capital Model</b> - a live four-engine fundraising projection. <b>Engine 3 (Grants &amp; "
        "Institutional)</b> is driven by your own grant pipeline from the other tabs. Edit the assumptions, pick a "
        "scenario, and let the AI Capital Advisor read the plan. All numbers stay on this machine.");
    intro->setObjectName("capital_intro_label");
    intro->setWordWrap(true);
    v->addWidget(intro);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Scenario:"));
    m_scenario_combo = new QComboBox;
    m_scenario_combo->setObjectName("scenario_combo");
    // The first item added to an empty combo box becomes current and emits a change. With the
    // slots already connected, that would call _recalc_capital before the table and labels it
    // writes to exist.
    for (const auto s : capital::SCENARIO_ORDER) m_scenario_combo->addItem(qs(s));
    m_scenario_combo->setToolTip(QString::fromUtf8(
        "Same inputs, three outlooks: Conservative applies half your assumed growth, Base applies it in full, and "
        "Stretch applies 1.5\u00d7 the growth."));
    top->addWidget(m_scenario_combo);
    top->addSpacing(12);
    top->addWidget(new QLabel("Engine 3 (Grants) source:"));
    m_source_combo = new QComboBox;
    m_source_combo->setObjectName("engine3_source_combo");
    // The second argument is the value stored in the document, so the visible wording can change
    // without touching saved plans. This entry must stay at index 0, the fallback for an unknown
    // stored source.
    m_source_combo->addItem("Manual assumption", "manual");
    m_source_combo->addItem("From my grant pipeline (weighted)", "pipeline");
    top->addWidget(m_source_combo);
    top->addSpacing(12);
    auto* import_btn = new QPushButton("Import from Excel...");
    import_btn->setObjectName("capital_import_btn");
    connect(import_btn, &QPushButton::clicked, this, &CapitalTab::_import_capital_xlsx);
    top->addWidget(import_btn);
    top->addStretch(1);
    v->addLayout(top);

    auto* levers = new QHBoxLayout;
    // A group box title takes a single ampersand as a shortcut marker, so it is doubled to show
    // one.
    auto* rev = group("Revenue && growth assumptions", "capital_revenue_group");
    // Filled first, then handed to the group: the analyser cannot see a
    // layout's parent take ownership in the constructor.
    auto* rev_grid = new QGridLayout;
    _cap_add_fields(rev_grid, CAP_FIELDS.data(), CAP_FIELDS.size());
    rev->setLayout(rev_grid);
    auto* funnel = group("Engine 1 - donor funnel levers", "capital_funnel_group");
    auto* funnel_grid = new QGridLayout;
    _cap_add_fields(funnel_grid, CAP_FUNNEL.data(), CAP_FUNNEL.size());
    funnel->setLayout(funnel_grid);
    levers->addWidget(rev, 1);
    levers->addWidget(funnel, 1);
    v->addLayout(levers);

    auto* projection = group("3-year projection (scenario applied)", "capital_projection_group");
    m_projection_box = new QVBoxLayout(projection);
    // Rows 0 to 3 are the four engines and row 4 is the total. Column 0 holds the name and columns
    // 1 to 4 the base year and the three projected years.
    m_table = new QTableWidget(5, 5);
    m_table->setObjectName("capital_table");
    m_table->setHorizontalHeaderLabels(TABLE_HEADERS);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setMaximumHeight(200);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Every cell gets its item now because _recalc_capital calls setText on item(row,
            // column) without testing for null.
            auto* item = new QTableWidgetItem;
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r == 4 && c > 0) item->setToolTip("Total across all engines");
            m_table->setItem(r, c, item);
        }
    }
    m_projection_box->addWidget(m_table);
    // The chart goes here (index 1) the first time the tab is shown.
    m_kpi_label = new QLabel;
    m_kpi_label->setObjectName("capital_kpi_label");
    m_kpi_label->setTextFormat(Qt::RichText);
    m_kpi_label->setWordWrap(true);
    m_projection_box->addWidget(m_kpi_label);
    v->addWidget(projection);

    auto* gap_group = group("Engine 3 - grant pipeline vs target", "capital_gap_group");
    auto* gap_v = new QVBoxLayout(gap_group);
    m_gap_label = new QLabel;
    m_gap_label->setObjectName("capital_gap_label");
    m_gap_label->setTextFormat(Qt::RichText);
    m_gap_label->setWordWrap(true);
    gap_v->addWidget(m_gap_label);
    auto* gap_row = new QHBoxLayout;
    auto* find_btn = new QPushButton(QString::fromUtf8("\U0001F3AF  Find grants to close the gap"));
    find_btn->setObjectName("capital_find_grants_btn");
    connect(find_btn, &QPushButton::clicked, this, &CapitalTab::_capital_find_grants);
    gap_row->addWidget(find_btn);
    gap_row->addStretch(1);
    gap_v->addLayout(gap_row);
    v->addWidget(gap_group);

    auto* ai_group = group("AI Capital Advisor", "capital_ai_group");
    auto* ai_v = new QVBoxLayout(ai_group);
    auto* ai_row = new QHBoxLayout;
    m_ai_btn = new QPushButton(AI_BTN_TEXT);
    m_ai_btn->setObjectName("capital_ai_btn");
    connect(m_ai_btn, &QPushButton::clicked, this, &CapitalTab::_run_capital_advisor);
    m_save_brief_btn = new QPushButton("Save brief...");
    m_save_brief_btn->setObjectName("capital_save_brief_btn");
    // There is nothing to save until the first brief arrives; _on_capital_done enables the button.
    m_save_brief_btn->setEnabled(false);
    connect(m_save_brief_btn, &QPushButton::clicked, this, &CapitalTab::_save_capital_brief);
    m_board_btn = new QPushButton("Board Report (one-click)");
    m_board_btn->setObjectName("capital_board_btn");
    connect(m_board_btn, &QPushButton::clicked, this, &CapitalTab::_export_board_report);
    ai_row->addWidget(m_ai_btn);
    ai_row->addWidget(m_save_brief_btn);
    ai_row->addWidget(m_board_btn);
    ai_row->addStretch(1);
    ai_v->addLayout(ai_row);
    m_progress = new QProgressBar;
    m_progress->setObjectName("capital_progress");
    // An empty range makes Qt show a moving busy bar, since the model's answer has no measurable
    // progress.
    m_progress->setRange(0, 0);
    m_progress->hide();
    ai_v->addWidget(m_progress);
    m_ai_output = new QPlainTextEdit;
    m_ai_output->setObjectName("capital_ai_output");
    m_ai_output->setReadOnly(true);
    m_ai_output->setPlaceholderText("The AI Capital Advisor's board brief will appear here.");
    m_ai_output->setMinimumHeight(220);
    ai_v->addWidget(m_ai_output);
    v->addWidget(ai_group);
    v->addStretch(1);

    // The selectors report only after the tab is built.
    connect(m_scenario_combo, &QComboBox::currentTextChanged, this, &CapitalTab::_recalc_capital);
    connect(m_source_combo, &QComboBox::currentIndexChanged, this, &CapitalTab::_recalc_capital);
}

CapitalTab::~CapitalTab() = default;

// Adds one row per field and records its box in m_spins, the list that loading, reading and spin()
// all walk. A box that is missing from it would be shown but ignored by the model.
void CapitalTab::_cap_add_fields(QGridLayout* grid, const Field* fields, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const Field& f = fields[i];
        const int row = static_cast<int>(i);
        auto* label = new QLabel(qs(f.label) + ":");
        auto* box = make_spin(f.kind);
        box->setObjectName(qs(f.key) + "_input");
        label->setToolTip(tooltip(f.key));
        box->setToolTip(tooltip(f.key));
        // Makes the label name the box for assistive tools and lets a shortcut in the label lead
        // to it.
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        // Connected after make_spin has set the limits, so configuring the box cannot trigger a
        // calculation on a tab that is still being built.
        connect(box, &QDoubleSpinBox::valueChanged, this, &CapitalTab::_recalc_capital);
        m_spins.push_back({f.key, f.kind, box});
    }
}

// Returns null for an unknown key, so callers with a key from elsewhere must test the result.
QDoubleSpinBox* CapitalTab::spin(std::string_view key) const {
    for (const auto& s : m_spins) {
        if (s.key == key) return s.box;
    }
    return nullptr;
}

QWidget* CapitalTab::chart_view() const { return m_chart; }

// Read from the document at each use and not cached, so the next redraw picks up a changed theme.
bool CapitalTab::dark() const { return json_bool(m_ctx.document().data(), "dark"); }

// The first show creates the chart and later ones just refresh its theme. Projections calculated
// before that are not drawn but kept in m_last_projection, and the newest is handed over here.
void CapitalTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_chart) {
        m_chart->set_dark(dark());
        return;
    }
    m_chart = new CapitalChart({"Capital raised by engine", {}, 100, dark()});
    m_chart->setMinimumHeight(210);
    m_chart->setFixedHeight(260);
    // Index 1 places the chart between the table at 0 and the figures label, which moves to 2.
    // Another widget added above it in the constructor would shift this position.
    m_projection_box->insertWidget(1, m_chart);
    if (m_last_projection) m_chart->set_projection(*m_last_projection);
}

// A change to the capital record or the whole document refills the boxes. For any other section
// the boxes keep their values and the results are calculated again, since the pipeline feeds the
// projection and the gap.
void CapitalTab::show_section(Section section) {
    if (section == Section::capital || section == Section::whole) {
        _load_capital_into_ui();
    } else {
        _recalc_capital();
    }
}

void CapitalTab::_load_capital_into_ui() {
    // Each setValue and selector change below calls _recalc_capital at once. Without the flag, the
    // first one would store a record mixing one new value with the old contents of all the other
    // boxes.
    m_loading = true;
    const CapitalAssumptions a =
        capital::assumptions_over(capital::default_assumptions(), json_object(m_ctx.document().data(), "capital"));
    // An unknown name leaves the selector where it is.
    m_scenario_combo->setCurrentText(qs(a.scenario));
    const int source = m_source_combo->findData(qs(a.engine3_source));
    // findData gives -1 for a source it does not know, and index -1 would leave the selector
    // blank, so such a record falls back to the manual entry.
    m_source_combo->setCurrentIndex(source >= 0 ? source : 0);
    for (const auto& s : m_spins) {
        const double v = *a.lever(s.key);
        // The model's fraction becomes the box's percentage: 0.2 is shown as 20.0 %. Money and
        // counts pass unchanged.
        s.box->setValue(s.kind == FieldKind::pct ? v * 100.0 : v);
    }
    m_loading = false;
    // One calculation for the whole load, after the flag is down; with the flag still set it would
    // return without drawing anything.
    _recalc_capital();
}

// The reverse of _load_capital_into_ui: 20.0 % on screen becomes 0.2 again. It starts from the
// defaults, so a member without a widget here takes its default value and not the stored one.
CapitalAssumptions CapitalTab::_capital_from_ui() const {
    CapitalAssumptions a = capital::default_assumptions();
    a.scenario = m_scenario_combo->currentText().toStdString();
    const QString source = m_source_combo->currentData().toString();
    a.engine3_source = source.isEmpty() ? std::string("manual") : source.toStdString();
    for (const auto& s : m_spins) {
        const double v = s.box->value();
        *a.lever(s.key) = s.kind == FieldKind::pct ? v / 100.0 : v;
    }
    return a;
}

// Returns a reference, not a copy. Callers fetch it when they calculate and finish with it before
// opening a dialog, during which the list could change.
const Json& CapitalTab::_capital_pipeline() const { return m_ctx.document().records(Section::pipeline); }

void CapitalTab::_recalc_capital() {
    // Set while the boxes are being filled; _load_capital_into_ui makes the one call that counts
    // afterwards.
    if (m_loading) return;
    const CapitalAssumptions a = _capital_from_ui();
    // When the document already holds exactly this record (the load at
    // start-up of a saved plan) there is nothing to write.
    Json record = a;
    if (m_ctx.document().value("capital") != record) {
        // Written in memory at once; the document waits a moment before it
        // saves a capital change, so a run of spin clicks is one write.
        const Document::Origin self(m_ctx.document(), this);
        // The Origin object names this tab as the source of the edit and lasts until the end of
        // this block, so it covers the edit and none of the drawing below. The record is moved
        // away here and must not be used afterwards.
        m_ctx.document().edit_capital(std::move(record));
    }

    // Fetched after the edit above, so the reference cannot be left over from before a change to
    // the document.
    const Json& pipeline = _capital_pipeline();
    const capital::RevenueProjection proj = capital::revenue_model(a, pipeline);
    const capital::CapitalDashboard d = capital::dashboard(a, pipeline);

    // The limit of four keeps the engines out of row 4, which belongs to the totals. If the model
    // gave fewer rows, the remaining cells would keep their earlier text.
    for (std::size_t r = 0; r < proj.rows.size() && r < 4; ++r) {
        const auto& row = proj.rows[r];
        const int i = static_cast<int>(r);
        m_table->item(i, 0)->setText(qs(row.label));
        m_table->item(i, 1)->setText(money(row.base));
        m_table->item(i, 2)->setText(money(row.y1));
        m_table->item(i, 3)->setText(money(row.y2));
        m_table->item(i, 4)->setText(money(row.y3));
    }
    m_table->item(4, 0)->setText("TOTAL CAPITAL RAISED");
    m_table->item(4, 1)->setText(money(proj.totals.base));
    m_table->item(4, 2)->setText(money(proj.totals.y1));
    m_table->item(4, 3)->setText(money(proj.totals.y2));
    m_table->item(4, 4)->setText(money(proj.totals.y3));

    _draw_capital_chart(proj);
    // Stored even when no chart exists yet, because showEvent draws from it when the tab is first
    // shown.
    m_last_projection = proj;

    const QString dot = QString::fromUtf8(" \u00b7 ");
    const QString arrow = QString::fromUtf8(" \u2192 ");
    m_kpi_label->setText("<b>Year-3 total:</b> " + money(d.year3_total) + SEP + "<b>3-yr cumulative new capital:</b> " +
                         money(d.cumulative) + SEP + "<b>Growth vs base (Yr3):</b> " + percent(d.growth_vs_base_y3) +
                         "<br>" + "<b>Recurring run-rate:</b> " + money(d.recurring_y1) + arrow +
                         money(d.recurring_y3) + SEP + "<b>Funds to programs (Yr1):</b> " +
                         money(d.funds_to_programs_y1) + "<br>" + "<b>Engine mix (Yr1):</b> Individual " +
                         percent(d.shares[0]) + dot + "Major " + percent(d.shares[1]) + dot + "Grants " +
                         percent(d.shares[2]) + dot + "Earned " + percent(d.shares[3]));

    const capital::Engine3Gap g = capital::engine3_gap(a, pipeline);
    // awards_needed may be absent, and both that and zero lead to the advice to add grants.
    // Otherwise it is rounded to a whole number: 3.4 gives "~3 more award(s)".
    const QString need = g.awards_needed && *g.awards_needed != 0.0
                             ? "~" + QString::number(std::nearbyint(*g.awards_needed), 'f', 0) + " more award(s)"
                             : QStringLiteral("add grants to the pipeline");
    const bool is_dark = dark();
    // The colours are written into the HTML, so the style sheet does not reach them; each theme
    // needs its own pair, chosen again at every calculation.
    const QString green = is_dark ? "#5cc272" : "#1f7a33";
    const QString red = is_dark ? "#ff7b7b" : "#c62828";
    const QString status =
        g.on_track ? "<b style=\"color:" + green + "\">ON TRACK</b>" : "<b style=\"color:" + red + "\">GAP</b>";
    const QString tail = a.engine3_source == "pipeline"
                             ? QStringLiteral("Engine 3 is currently driven by the live pipeline.")
                             : QStringLiteral(
                                   "Tip: set Engine 3 source to 'From my grant pipeline' to drive the "
                                   "model from real grant activity.");
    m_gap_label->setText(status + SEP + "Target <b>" + money(g.target) + "</b>" + SEP + "Weighted pipeline <b>" +
                         money(g.weighted) + "</b>" + SEP + "Awarded <b>" + money(g.awarded) + "</b>" + SEP +
                         "Gap <b>" + money(g.gap) + "</b><br>Avg grant " + money(g.avg_grant) + arrow +
                         "to close the gap: <b>" + need.toHtmlEscaped() + "</b>.<br>" + tail);
}

void CapitalTab::_draw_capital_chart(const capital::RevenueProjection& projection) {
    // Before the first show there is no chart, and the projection waits in m_last_projection.
    if (!m_chart) return;
    m_chart->set_dark(dark());
    m_chart->set_projection(projection);
}

// Answers for the whole document, so a change made on another tab counts too.
bool CapitalTab::save_pending() const { return m_ctx.document().unsaved(); }

// --- Actions ------------------------------------------------------------------

void CapitalTab::_run_capital_advisor() {
    // The key and the free slot are checked before any widget changes, so a refused start leaves
    // the button and the bar as they were.
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("the AI Capital Advisor");
        return;
    }
    if (m_advisor.busy()) return;
    const CapitalAssumptions a = _capital_from_ui();
    const Json& pipeline = _capital_pipeline();
    // The figures are worked out here on the UI thread and converted to JSON, so the worker is
    // given results and has no need to read the widgets or the document.
    const Json dash = capital::dashboard(a, pipeline);
    const Json gap = capital::engine3_gap(a, pipeline);
    m_ai_btn->setEnabled(false);
    m_ai_btn->setText("Analyzing...");
    m_progress->show();
    auto* worker = m_ctx.workers().start<workers::CapitalAdvisorWorker>(
        &m_advisor, m_ctx.service_hosts(),
        {[this](const QString& line) { m_ctx.log(line); }, [this](const QString& text) { _on_capital_done(text); },
         [this](const QString& message) { _on_capital_failed(message); }},
        m_ctx.llm(), Json(a), dash, gap);
    // A null return means the slot was busy and no outcome will arrive to restore the button, so
    // it is done here.
    if (!worker) _reset_capital_btn();
}

// Replaces the previous brief. The output box is the one place the text is kept: saving and the
// board report both read it from there.
void CapitalTab::_on_capital_done(const QString& text) {
    m_ai_output->setPlainText(text);
    m_save_brief_btn->setEnabled(true);
    _reset_capital_btn();
}

void CapitalTab::_on_capital_failed(const QString& message) {
    // The output box is left alone, so a brief from an earlier run survives a failed one and can
    // still be saved or exported.
    m_ctx.dialogs().critical("Capital Advisor failed", message);
    _reset_capital_btn();
}

void CapitalTab::_reset_capital_btn() {
    m_progress->hide();
    m_ai_btn->setEnabled(true);
    m_ai_btn->setText(AI_BTN_TEXT);
}

void CapitalTab::_save_capital_brief() {
    const QString text = m_ai_output->toPlainText().trimmed();
    if (text.isEmpty()) return;
    const QString path = m_ctx.dialogs().save_file(
        "Save capital brief", QDir::home().filePath("capital_brief_" + eight_digit_today() + ".txt"), "Text (*.txt)");
    if (path.isEmpty()) return;
    std::string error;
    // Failure comes back as false with the reason in error, not as an exception. The text is
    // written as UTF-8, which is what toStdString produces.
    if (!platform::atomic_write(_fs_path(path), text.toStdString(), error)) {
        m_ctx.dialogs().critical("Save failed", qs(error));
        return;
    }
    m_ctx.dialogs().information("Saved", "Saved to:\n" + path);
}

// Returns the path of a temporary image that the caller must delete, or an empty string when the
// file could not be created or drawn.
QString CapitalTab::_capital_chart_png() const {
    QTemporaryFile file(QDir::temp().filePath("cap_chart_XXXXXX.png"));
    // The file must outlive this function's QTemporaryFile object; with automatic removal on, the
    // returned path would lead to nothing.
    file.setAutoRemove(false);
    if (!file.open()) return {};
    QString path = file.fileName();  // not const: returned by moving
    // The object serves to reserve a unique name. It is closed before the renderer opens the same
    // path, because some platforms refuse a second writer.
    file.close();
    // Calculated afresh and not taken from the chart widget, so a report can be exported even if
    // that widget was not created.
    const capital::RevenueProjection proj = capital::revenue_model(_capital_from_ui(), _capital_pipeline());
    if (!render_capital_chart_png(proj, path)) {
        QFile::remove(path);
        return {};
    }
    return path;
}

void CapitalTab::_export_board_report() {
    if (m_ai_output->toPlainText().trimmed().isEmpty()) {
        const bool go = m_ctx.dialogs().question(
            "No AI narrative yet",
            QString::fromUtf8("The board report includes the AI Capital Advisor's narrative, but you haven't run it "
                              "yet \u2014 that section will be blank.\n\nRun \u201cAnalyze capital plan with AI\u201d "
                              "first for a complete report.\n\nExport without the narrative anyway?"),
            false);
        if (!go) return;
    }
    // The figures come from the boxes as they stand, through the same calls as _recalc_capital, so
    // the report agrees with the screen. They are all taken before the save dialog opens.
    const CapitalAssumptions a = _capital_from_ui();
    const Json& pipeline = _capital_pipeline();
    const capital::RevenueProjection proj = capital::revenue_model(a, pipeline);
    BoardReportContext ctx;
    ctx.dash = capital::dashboard(a, pipeline);
    ctx.gap = capital::engine3_gap(a, pipeline);
    ctx.rows = proj.rows;
    ctx.totals = proj.totals;

    const QString path = m_ctx.dialogs().save_file(
        "Save board report", QDir::home().filePath("Capital_Board_Report_" + eight_digit_today() + ".docx"),
        "Word document (*.docx);;Web page (*.html)");
    if (path.isEmpty()) return;

    // Override cursors stack, so this needs exactly one restoreOverrideCursor. No return lies
    // between the two, and a std::exception from the writers is caught so that the restore is
    // still reached.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_ctx.show_status(QString::fromUtf8("Building board report\u2026"));
    const QString chart = _capital_chart_png();
    ctx.org = m_ctx.profile().org;
    ctx.date = draft_date_text(local_today());
    ctx.scenario = a.scenario;
    ctx.advice = m_ai_output->toPlainText().toStdString();
    // A chart that could not be drawn does not stop the export; chart_png keeps its initial value
    // and the report is written without an image from here.
    if (!chart.isEmpty()) ctx.chart_png = _fs_path(chart);

    QString error;
    try {
        // The typed name decides the format, not the filter picked in the dialog: Plan.HTML
        // becomes a web page, while any other ending, or none, goes to the Word writer.
        if (path.endsWith(".html", Qt::CaseInsensitive)) {
            save_board_report_html(_fs_path(path), ctx);
        } else {
            save_board_report_docx(_fs_path(path), ctx);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The chart was only needed inside the report.
    if (!chart.isEmpty()) QFile::remove(chart);
    QApplication::restoreOverrideCursor();
    m_ctx.show_status({});
    // The message waits until the cursor and the status line are restored, so the dialog does not
    // open under a wait cursor.
    if (!error.isEmpty()) {
        m_ctx.dialogs().critical("Export failed", error);
        return;
    }
    MessageSpec spec;
    spec.icon = MessageIcon::information;
    spec.title = "Board report saved";
    spec.text = "Saved a board-ready leave-behind to:\n" + path;
    spec.buttons = {{"Open", ButtonRole::accept}, {"Close", ButtonRole::reject}};
    // ask returns the position of the pressed button in spec.buttons, where 0 is Open. Reordering
    // that list means changing this test.
    if (m_ctx.dialogs().ask(spec) == 0) m_ctx.desktop().open_file(QFileInfo(path).absoluteFilePath());
}

void CapitalTab::_import_capital_xlsx() {
    const QString path =
        m_ctx.dialogs().open_file("Import capital model", QDir::homePath(), "Excel (*.xlsx);;All files (*)");
    if (path.isEmpty()) return;
    Json levers;
    try {
        // Reading finishes before the document is touched, so an unreadable workbook leaves the
        // current plan as it was.
        levers = capital::import_from_xlsx(_fs_path(path));
    } catch (const std::exception& e) {
        m_ctx.dialogs().critical("Import failed", "Could not read that workbook:\n" + QString::fromUtf8(e.what()));
        return;
    }
    {
        const Document::Origin self(m_ctx.document(), this);
        // The workbook's levers are combined with the defaults, not with the plan on screen, so
        // the values being edited before the import are not the base of the new plan.
        m_ctx.document().set_capital(capital::assumptions_over(capital::default_assumptions(), levers));
    }
    // Refills the boxes directly after the document has the new record. In the other order the
    // boxes would be loaded from the old plan.
    _load_capital_into_ui();
    m_ctx.dialogs().information("Imported",
                                "Loaded assumptions from the workbook. Review and adjust any values, then run the AI "
                                "Capital Advisor.");
}

void CapitalTab::_capital_find_grants() {
    const capital::Engine3Gap g = capital::engine3_gap(_capital_from_ui(), _capital_pipeline());
    const QString goal = qs(capital::close_gap_goal(g.gap, m_ctx.profile().program));
    // With no receiver connected, emitting would lose the goal silently, so it is shown in a
    // dialog instead.
    if (!isSignalConnected(QMetaMethod::fromSignal(&CapitalTab::agent_goal_requested))) {
        m_ctx.dialogs().information("Grant gap", goal);
        return;
    }
    emit agent_goal_requested(goal);
    m_ctx.dialogs().information("Sent to Agent",
                                "Filled the AI Grant Agent with a goal to close the Engine 3 gap. Review it and press "
                                "Run Agent.");
}

void CapitalTab::_find_grants_for_needs() {
    // Takes the gap from the saved record and not from the boxes, so it gives a result even if the
    // plan has not been loaded into this tab.
    const capital::Engine3Gap g = capital::stored_engine3_gap(m_ctx.document().data());
    const OrgProfile profile = m_ctx.profile();
    const std::string goal = capital::funding_needs_goal(g, profile.program, profile.location);
    // The goal goes out before the question and before the run request, since AgentTab::run_agent
    // reads it from its own box. Answering no withholds just the run; the goal has already been
    // sent and can be edited.
    emit agent_goal_requested(qs(goal));
    if (m_ctx.dialogs().question("Find grants for our funding needs", qs(capital::funding_needs_question(g, goal)))) {
        emit agent_run_requested();
    }
}

}  // namespace mireldev::ui

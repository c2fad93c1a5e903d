/*
 * Runs a grant search on a worker, ranks what comes back and shows it in a sortable table with row
 * actions, draft options and a log. search_all_sources remembers the term and state and starts the
 * worker; _on_results ranks the rows for those values, marks the new ones of a saved search and
 * calls _populate_results. The ranked rows stay in m_results, while the table may be sorted
 * differently, so row actions read the cells and never index m_results by table row. Filtering and
 * sorting both end in _update_row_buttons, which ties the buttons to a visible current row.
 */
#include "ui/tabs/search_tab.h"

#include "core/ai/draft_prompts.h"
#include "core/constants.h"
#include "core/pipeline/calibration.h"
#include "core/scoring/ranking.h"
#include "core/sources/source_tables.h"
#include "core/util/dates.h"
#include "core/watch/saved_search_news.h"
#include "ui/services/export_rows.h"
#include "ui/services/worker_registry.h"
#include "ui/style_sheets.h"
#include "ui/text_conv.h"
#include "ui/widgets/column_fitter.h"
#include "ui/widgets/foldable_group.h"
#include "ui/widgets/named_button.h"
#include "workers/search_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>

namespace mireldev::ui {

namespace {

// An unknown name gives COLUMNS.size(), one past the last column, so the spelling must match an
// entry of COLUMNS exactly.
int column_of(std::string_view name) {
    const auto it = std::find(COLUMNS.begin(), COLUMNS.end(), name);
    return static_cast<int>(it - COLUMNS.begin());
}

// Looked up by name once at start-up, so these indices follow COLUMNS when its order changes.
const int kWin = column_of("Win");
const int kFit = column_of("Fit");
const int kClose = column_of("Close Date");
const int kLink = column_of("Link");
const int kNotes = column_of("Notes");
const int kTitle = column_of("Title");

// Accepts a number with or without a trailing percent sign: " 72% " gives 72. Empty text, words
// and fractions such as "72.5%" fail the integer conversion and give 0, so they sort and colour
// like a zero score.
int percent_value(const QString& text) {
    QString t = text.trimmed();
    if (t.endsWith('%')) t.chop(1);
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : 0;
}

// A cell that sorts by a key instead of its displayed text: whole numbers
// for Win and Fit, the parsed date for Close Date (undated rows after every
// date when ascending), lower-cased text for the rest.
class _SortItem final : public QTableWidgetItem {  // NOLINT(bugprone-reserved-identifier): the documented name
public:
    enum class Kind { number, date, text };
    // The sort key is worked out once, from the text given here. Changing the cell's text later
    // would leave the old key in place, which is why _populate_results makes new items on a
    // redraw.
    _SortItem(const QString& text, Kind kind) : QTableWidgetItem(text), m_kind(kind) {
        switch (kind) {
            case Kind::number: m_number = percent_value(text); break;
            case Kind::date: {
                const auto d = parse_date(text.toStdString());
                m_dated = d.has_value();
                // Dates become whole days since 1 January 1970, so that day is 0 and the next is
                // 1. An unparsed date also keeps 0, and m_dated is what tells the two apart.
                if (d) m_number = std::chrono::sys_days(*d).time_since_epoch().count();
                break;
            }
            case Kind::text: m_text = text.toLower(); break;
        }
    }
    // Qt's table sort calls this for two cells of the sorted column. Cells of another class or
    // kind have no comparable key and fall back to their displayed text.
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* o = dynamic_cast<const _SortItem*>(&other);
        if (!o || o->m_kind != m_kind) return text() < other.text();
        switch (m_kind) {
            case Kind::number: return m_number < o->m_number;
            case Kind::date:
                // Checked before the day numbers, since an undated cell's 0 would otherwise place
                // it among the dates of 1970. A descending sort swaps the operands, so undated
                // rows come first there.
                if (m_dated != o->m_dated) return m_dated;  // dated rows first
                // Two undated cells are neither less nor greater than one another, which keeps the
                // ordering consistent for the sort.
                return m_dated ? m_number < o->m_number : false;
            case Kind::text: return m_text < o->m_text;
        }
        return false;
    }

private:
    Kind m_kind;
    // Carries the percentage for number cells and the day count for date cells; text cells leave
    // it at 0.
    long long m_number = 0;
    bool m_dated = false;
    QString m_text;
};

// Win and Fit need numeric keys because as text "9%" would sort after "72%".
_SortItem::Kind kind_of(int column) {
    if (column == kWin || column == kFit) return _SortItem::Kind::number;
    if (column == kClose) return _SortItem::Kind::date;
    return _SortItem::Kind::text;
}

// The data role that marks a Title cell of a row not seen before.
constexpr int NEW_ROLE = Qt::UserRole + 1;

// A small "NEW" pill in the banner red, drawn once: the Title cell shows it
// as its icon, so the cell's text (which the row actions read) stays the title.
const QIcon& new_marker() {
    // Drawn on the first call rather than at load time, because a QPixmap needs the running
    // QGuiApplication. Later calls share the same icon.
    static const QIcon icon = [] {
        const qreal scale = 2.0;  // sharp on high-density screens
        // The pixmap holds 68 by 32 device pixels, but with the ratio of 2 set on it the painter
        // still works in 34 by 16 units, so the coordinates below are in those units.
        QPixmap pixmap(QSize(34, 16) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd2, 0x26, 0x30));
        // The pill is 14 high with a corner radius of 7, half its height, so its ends are full
        // half circles. Starting at y = 1 leaves one unit free above and below.
        p.drawRoundedRect(QRectF(0, 1, 34, 14), 7, 7);
        QFont f;
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 1, 34, 14), Qt::AlignCenter, "NEW");
        // Painting must be finished before the pixmap is copied into the icon; a painter still
        // active on it would get in the way of the copy.
        p.end();
        return QIcon(pixmap);
    }();
    return icon;
}

}  // namespace

// Builds the page from top to bottom. The search group comes first and creates the search button
// and the "Only new" box, which update_progress and apply_new_filter read later. Widgets made
// without a parent get one when they are added to a layout or the splitter.
SearchTab::SearchTab(AppContext& ctx, WorkerRegistry& workers, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_workers(workers) {
    setObjectName("searchTab");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_search_group());
    layout->addWidget(build_draft_group());

    // The results and the log share the rest of the page; the user moves the
    // line between them.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName("results_splitter");
    // Keeps the user from dragging either pane down to nothing.
    splitter->setChildrenCollapsible(false);
    auto* results_pane = new QWidget;
    auto* results_layout = new QVBoxLayout(results_pane);
    results_layout->setContentsMargins(0, 0, 0, 0);
    auto* log_pane = new QWidget;
    auto* log_layout = new QVBoxLayout(log_pane);
    log_layout->setContentsMargins(0, 0, 0, 0);

    m_progress = new QProgressBar;
    m_progress->setObjectName("search_progress");
    // A range of 0 to 0 makes Qt show a moving busy bar, which suits a search with no measurable
    // total.
    m_progress->setRange(0, 0);
    m_progress->setVisible(false);
    results_layout->addWidget(m_progress);

    m_table = new QTableWidget(0, static_cast<int>(COLUMNS.size()));
    m_table->setObjectName("results_table");
    for (int c = 0; c < m_table->columnCount(); ++c) {
        auto* header = new QTableWidgetItem(qs(COLUMNS[static_cast<std::size_t>(c)]));
        // A first click on any header sorts ascending (soonest deadline first).
        header->setData(Qt::InitialSortOrderRole, static_cast<int>(Qt::AscendingOrder));
        m_table->setHorizontalHeaderItem(c, header);
    }
    m_table->horizontalHeaderItem(kWin)->setToolTip(QString::fromUtf8(
        "Win chance \u2014 our estimate of how likely you are to win this, blending program fit, how concrete the "
        "opportunity is, deadline, and readiness. Hover a cell for the reasons."));
    m_table->horizontalHeaderItem(kFit)->setToolTip(QString::fromUtf8(
        "Keyword fit \u2014 how closely the opportunity text matches your search and program. 'Win' already folds "
        "this in, so prioritize by Win."));
    m_table->horizontalHeaderItem(kClose)->setToolTip("Application deadline. Click the header to sort soonest-first.");
    // The cells must stay as the search filled them, because _selected_grant builds the grant for
    // the row actions from their text.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // Set before sorting is switched on, because setSortingEnabled(true) sorts at once by the
    // indicator's column. The table therefore starts with the best Win at the top.
    m_table->horizontalHeader()->setSortIndicator(kWin, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    // Sorting moves rows; the "Only new" filter follows its rows.
    connect(m_table->model(), &QAbstractItemModel::layoutChanged, this, [this] { apply_new_filter(); });
    m_table->setMinimumHeight(120);
    // Room for the whole NEW mark, which is wider than an ordinary icon.
    m_table->setIconSize(QSize(34, 16));
    // Columns fit their contents; Notes and Link stop at 260 and 220 px, and
    // when room is short the long texts give way before Close Date does.
    m_columns = new ColumnFitter(m_table, kTitle, 240,
                                 {{kNotes, 100, 260},
                                  {kLink, 80, 220},
                                  {column_of("Funder"), 100, 240},
                                  {column_of("Source"), 80, 150},
                                  {column_of("Status"), 70, 130},
                                  {kClose, 100, 150},
                                  {kFit, 50, 80},
                                  {kWin, 50, 80}});
    // Both signals are needed: the current cell and the selection can change separately, for
    // example when apply_new_filter clears first one and then the other.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this] { _update_row_buttons(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { _update_row_buttons(); });
    // Any column of the row opens the link. The row number is the one on screen, so the link comes
    // from the table cell and not from m_results, whose order does not follow header clicks.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* link = m_table->item(row, kLink);
        if (link && link->text().startsWith("http")) m_ctx.desktop().open_url(link->text());
    });
    results_layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    m_export_btn = named_button("Export Results to Excel", "export_results_btn");
    m_add_btn = named_button("Add to Pipeline", "add_pipeline_btn");
    m_template_btn = named_button("Draft (Template)", "draft_template_btn");
    m_ai_btn = named_button("Draft with AI", "draft_ai_btn");
    m_explain_btn = named_button(QString::fromUtf8("\u2728 Explain fit"), "explain_fit_btn");
    m_portal_btn = named_button("Open Portal", "open_portal_btn");
    // Everything starts disabled. _on_results enables export once there are results; the other
    // five follow the current row through _update_row_buttons.
    for (QPushButton* b : {m_export_btn, m_add_btn, m_template_btn, m_ai_btn, m_explain_btn, m_portal_btn}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    connect(m_export_btn, &QPushButton::clicked, this, &SearchTab::export_results);
    connect(m_add_btn, &QPushButton::clicked, this, [this] {
        // The signal is sent just when a visible row is current, since _selected_grant returns
        // nothing otherwise.
        if (auto grant = _selected_grant()) emit add_to_pipeline_requested(*grant);
    });
    connect(m_portal_btn, &QPushButton::clicked, this, &SearchTab::open_portal);
    connect(m_template_btn, &QPushButton::clicked, this, [this] { make_draft(false); });
    connect(m_ai_btn, &QPushButton::clicked, this, [this] { make_draft(true); });
    connect(m_explain_btn, &QPushButton::clicked, this, &SearchTab::_explain_fit);
    results_layout->addLayout(buttons);

    log_layout->addWidget(new QLabel("Activity Log:  (green rows are already in your pipeline)"));
    m_log = new QPlainTextEdit;
    m_log->setObjectName("activity_log");
    m_log->setReadOnly(true);
    m_log->setMinimumHeight(52);
    log_layout->addWidget(m_log, 1);
    // The log keeps its newest line in view while the user has not scrolled
    // back, also when its box changes height after the line was written (a
    // plain text box otherwise keeps its top line and cuts off the bottom).
    QScrollBar* log_bar = m_log->verticalScrollBar();
    // Shared by the two handlers below and freed with the last of them. With the bar at 40 of 40
    // the flag is true, so a range growing to 45 moves it to 45; after the user scrolls back to 30
    // the flag is false and new lines leave the view alone.
    auto follow = std::make_shared<bool>(true);
    connect(log_bar, &QScrollBar::valueChanged, m_log,
            [log_bar, follow](int value) { *follow = value >= log_bar->maximum(); });
    connect(log_bar, &QScrollBar::rangeChanged, m_log, [log_bar, follow](int, int maximum) {
        if (*follow) log_bar->setValue(maximum);
    });

    splitter->addWidget(results_pane);
    splitter->addWidget(log_pane);
    // Extra height from enlarging the window goes to the results, and the log keeps its size.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The log opens at its former height; the results take the rest.
    splitter->setSizes({600, 150});
    layout->addWidget(splitter, 1);
}

QWidget* SearchTab::build_search_group() {
    auto* group = new QGroupBox("Search");
    auto* grid = new QGridLayout(group);
    m_search_input = new QLineEdit;
    m_search_input->setObjectName("search_input");
    m_search_input->setPlaceholderText("e.g., food pantry equipment");
    // Enter starts a search just as the button does, but it is not blocked while the button is
    // disabled. The busy() test in search_all_sources covers that case.
    connect(m_search_input, &QLineEdit::returnPressed, this, &SearchTab::search_all_sources);

    m_state_combo = new QComboBox;
    m_state_combo->setObjectName("state_combo");
    m_state_combo->setMinimumWidth(80);
    for (const auto& code : US_STATES()) m_state_combo->addItem(qs(code));

    m_zip_input = new QLineEdit;
    m_zip_input->setObjectName("zip_input");
    m_zip_input->setPlaceholderText("ZIP (optional)");
    m_zip_input->setMaximumWidth(110);

    m_search_btn = named_button("Search ALL Sources", "search_btn");
    connect(m_search_btn, &QPushButton::clicked, this, &SearchTab::search_all_sources);

    grid->addWidget(new QLabel("Search term:"), 0, 0);
    grid->addWidget(m_search_input, 0, 1);
    grid->addWidget(new QLabel("State:"), 0, 2);
    grid->addWidget(m_state_combo, 0, 3);
    grid->addWidget(new QLabel("ZIP:"), 0, 4);
    grid->addWidget(m_zip_input, 0, 5);
    grid->addWidget(m_search_btn, 0, 6);

    m_saved_combo = new QComboBox;
    m_saved_combo->setObjectName("saved_combo");
    m_saved_combo->setMinimumWidth(180);
    // The activated signal comes from a choice by the user and not from code, so refilling the
    // list does not recall a search.
    connect(m_saved_combo, &QComboBox::activated, this, &SearchTab::recall_saved);
    auto* save = named_button("Save Search", "save_search_btn");
    connect(save, &QPushButton::clicked, this, &SearchTab::save_search);
    auto* del = named_button("Delete saved", "delete_saved_btn");
    del->setToolTip("Remove the saved search currently selected in the list.");
    connect(del, &QPushButton::clicked, this, &SearchTab::delete_saved_search);
    grid->addWidget(new QLabel("Saved:"), 1, 0);
    grid->addWidget(m_saved_combo, 1, 1);
    grid->addWidget(save, 1, 2, 1, 2);
    grid->addWidget(del, 1, 4, 1, 2);
    m_only_new_check = new QCheckBox("Only new");
    m_only_new_check->setObjectName("only_new_check");
    m_only_new_check->setToolTip("Show only the results a saved search had not shown before.");
    // Stays disabled until _populate_results finds a row marked as new; ticking it without one
    // would empty the table.
    m_only_new_check->setEnabled(false);
    connect(m_only_new_check, &QCheckBox::toggled, this, &SearchTab::apply_new_filter);
    grid->addWidget(m_only_new_check, 1, 6);
    grid->setColumnStretch(1, 1);
    return group;
}

// Builds the options a draft is made with. The controls sit on a separate body widget inside the
// group so that folding can act on them as one piece while the title stays visible.
QWidget* SearchTab::build_draft_group() {
    auto* group = new QGroupBox("AI draft options");
    group->setObjectName("draft_options_group");
    auto* body = new QWidget;
    body->setObjectName("draft_options_body");
    auto* outer = new QVBoxLayout(group);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    m_draft_type_combo = new QComboBox;
    m_draft_type_combo->setObjectName("draft_type_combo");
    for (auto t : DRAFT_TYPES) m_draft_type_combo->addItem(qs(t));
    m_funder_q_input = new QLineEdit;
    m_funder_q_input->setObjectName("funder_q_input");
    m_funder_q_input->setPlaceholderText(
        "Optional: paste the funder's specific questions/requirements (the AI will address each)");
    grid->addWidget(new QLabel("Draft type:"), 0, 0);
    grid->addWidget(m_draft_type_combo, 0, 1);
    grid->addWidget(new QLabel("Funder questions:"), 0, 2);
    grid->addWidget(m_funder_q_input, 0, 3, 1, 3);

    auto* fetch_box = new QVBoxLayout;
    m_autofetch_check = new QCheckBox("Auto-fetch the funder's RFP from Grants.gov and match it");
    m_autofetch_check->setObjectName("autofetch_check");
    m_autofetch_check->setChecked(true);
    m_autofetch_check->setToolTip(
        "When you AI-draft a Grants.gov opportunity, MirelDev proactively downloads the funder's actual "
        "application/announcement documents and writes the draft to match them. Attaching a document below "
        "overrides this.");
    auto* caption = new QLabel("Attaching a document below overrides auto-fetch.");
    caption->setStyleSheet("color: #7a828f; font-size: 12px;");
    fetch_box->addWidget(m_autofetch_check);
    fetch_box->addWidget(caption);
    grid->addLayout(fetch_box, 1, 0, 1, 6);

    m_match_doc_input = new QLineEdit;
    m_match_doc_input->setObjectName("match_doc_input");
    // Read-only because it displays the attached document; the attach, URL and clear buttons next
    // to it are the way to change that.
    m_match_doc_input->setReadOnly(true);
    m_match_doc_input->setPlaceholderText(
        "Optional: attach the funder's RFP yourself (PDF/DOCX/TXT) to override auto-fetch");
    m_attach_btn = named_button(QString::fromUtf8("\U0001F4CE  Match funder application\u2026"), "match_file_btn");
    m_attach_btn->setToolTip(
        "Attach the funder's own application form / RFP / guidelines (PDF, DOCX or TXT) - e.g. for a "
        "non-Grants.gov funder. The AI draft will follow ITS exact sections, answer each of ITS questions, and "
        "respect ITS word/character limits.");
    m_url_btn = named_button(QString::fromUtf8("\U0001F310  From URL\u2026"), "match_url_btn");
    m_url_btn->setToolTip(
        "Paste a link to any funder's RFP - a direct PDF/DOCX link or a web page with the guidelines. Works for "
        "grantors that aren't on Grants.gov.");
    m_clear_btn = named_button("Clear", "clear_doc_btn");
    m_clear_btn->setToolTip("Remove the attached funder document.");
    connect(m_attach_btn, &QPushButton::clicked, this, &SearchTab::_attach_funder_doc);
    connect(m_url_btn, &QPushButton::clicked, this, &SearchTab::_attach_funder_url);
    connect(m_clear_btn, &QPushButton::clicked, this, &SearchTab::_clear_funder_doc);
    // The caption takes the room; the buttons keep their natural size.
    auto* doc_row = new QHBoxLayout;
    doc_row->addWidget(m_match_doc_input, 1);
    doc_row->addWidget(m_attach_btn);
    doc_row->addWidget(m_url_btn);
    doc_row->addWidget(m_clear_btn);
    grid->addWidget(new QLabel("Match doc:"), 2, 0);
    grid->addLayout(doc_row, 2, 1, 1, 5);

    m_answer_btn = named_button(QString::fromUtf8("\u2753  Answer a funder question with AI"), "answer_question_btn");
    // Gives this button a lighter look than the compliance check beside it.
    set_light_tone(m_answer_btn);
    m_answer_btn->setToolTip(
        "Paste any application question; the AI answers it from your Organization Knowledge Base.");
    m_compliance_btn = named_button(
        QString::fromUtf8("\u2705  Compliance check  (a draft vs the funder\u2019s requirements)"), "compliance_btn");
    m_compliance_btn->setToolTip(QString::fromUtf8(
        "Pick a draft file; the AI checks it against the funder\u2019s requirements (paste them in \u2018Funder "
        "Q\u2019s\u2019) and scores readiness."));
    connect(m_compliance_btn, &QPushButton::clicked, this, &SearchTab::_compliance_check);
    connect(m_answer_btn, &QPushButton::clicked, this, &SearchTab::_answer_question);
    // Side by side, so that the open group leaves the results room.
    auto* model_row = new QHBoxLayout;
    model_row->addWidget(m_answer_btn, 1);
    model_row->addWidget(m_compliance_btn, 1);
    grid->addLayout(model_row, 3, 0, 1, 6);
    grid->setColumnStretch(3, 1);

    // The group folds to its title so that the results get the room; the
    // document remembers how the user left it.
    make_foldable(group, body, json_bool(m_ctx.document().data(), "draft_options_open", true));
    // Connected after make_foldable, so restoring the remembered state does not reach this handler
    // and is not written back. The Origin object names this tab as the source of the change while
    // it is in scope.
    connect(group, &QGroupBox::toggled, this, [this](bool open) {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().set_value("draft_options_open", open);
    });
    return group;
}

void SearchTab::_log(const QString& line) { m_ctx.log(line); }

bool SearchTab::busy() const { return m_worker.busy(); }

// The button's state has to change before update_progress is called, because that method reads it
// to learn whether a search is running.
void SearchTab::set_busy(bool on) {
    m_search_btn->setEnabled(!on);
    m_search_btn->setText(on ? "Searching..." : "Search ALL Sources");
    update_progress();
}

void SearchTab::update_progress() {
    // One bar serves the search and a model draft; it shows while either runs.
    m_progress->setVisible(!m_search_btn->isEnabled() || m_ai_busy);
}

// A term or a state is enough to search, but a ZIP alone is not. The busy test comes before
// anything is changed, so a second call leaves the running search and its remembered term
// untouched.
void SearchTab::search_all_sources() {
    const QString term = m_search_input->text().trimmed();
    const QString state = m_state_combo->currentText().trimmed();
    if (term.isEmpty() && state.isEmpty()) {
        m_ctx.dialogs().information("Enter a search term", "Type a search term or pick a state first.");
        return;
    }
    if (busy()) return;
    // Affects just the log line: a term with an apostrophe, such as women's shelter, is put in
    // double quotes, unless it contains a double quote too, in which case single quotes stay.
    const QString quote = (term.contains('\'') && !term.contains('"')) ? "\"" : "'";
    _log("Searching for " + quote + term + quote + (state.isEmpty() ? QString() : " in " + state) + " ...");
    set_busy(true);
    // Kept for _on_results, because the user may edit the boxes while the worker runs.
    m_run_term = term;
    m_run_state = state;
    // The three callbacks take log lines, the rows and a failure message in that order. The last
    // two lead to set_busy(false), which makes the button usable again.
    m_workers.start<workers::SearchWorker>(
        &m_worker, m_ctx.service_hosts(),
        {[this](const QString& line) { _log(line); }, [this](const Json& rows) { _on_results(rows); },
         [this](const QString& message) { _on_failed(message); }},
        term, state, m_zip_input->text());
}

// Changes nothing in the tab. Term, state, profile and today's date all enter the ranking, so the
// same rows can rank differently on another day or after a profile edit.
RankedResults SearchTab::scored_rows(const Json& rows, const QString& term, const QString& state) const {
    return rank_results(rows, term.toStdString(), state.toStdString(), m_ctx.profile(), local_today());
}

// Compares the rows with the saved search of the same term and state, marks the new ones and
// stores the updated record. Returns -1 when no such search is saved, -2 on its first run, when
// there is nothing to compare with, and otherwise the number of new rows, which may be 0. `since`
// may be null; it is left alone on -1 and set to an empty text on a first run.
int SearchTab::note_saved_run(Json& rows, const QString& term, const QString& state, QString* since) {
    const int index =
        find_saved_search(m_ctx.document().records(Section::saved_searches), term.toStdString(), state.toStdString());
    if (index < 0) return -1;
    // A copy, so the comparison works on the record as it was before update_record replaces it.
    const Json record = m_ctx.document().records(Section::saved_searches)[static_cast<std::size_t>(index)];
    const SavedSearchRun run = note_saved_search_run(record, rows, local_today());
    // The flags match the rows by position, so `rows` must not be reordered between the comparison
    // and this loop. The mark is stored in the row itself and therefore survives each redraw.
    for (std::size_t i = 0; i < rows.size() && i < run.is_new.size(); ++i) {
        if (run.is_new[i]) rows[i]["_new"] = true;
    }
    {
        // The block ends the Origin's scope right after the update, so later changes are not
        // attributed to this tab.
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().update_record(Section::saved_searches, static_cast<std::size_t>(index), run.record);
    }
    if (since) *since = run.first_run ? QString() : (run.since.empty() ? QString("the last run") : qs(run.since));
    return run.first_run ? -2 : run.new_count;
}

// The order matters: ranking replaces m_results, note_saved_run then marks those ranked rows, and
// _populate_results draws the marks. Marking after the drawing would leave the "NEW" icons out
// until the next redraw.
void SearchTab::_on_results(const Json& rows) {
    // Scored for what was searched, not for what the box holds by now.
    m_results = scored_rows(rows, m_run_term, m_run_state).rows;
    QString since;
    const int fresh = note_saved_run(m_results, m_run_term, m_run_state, &since);
    // A count of 0 is logged as well, which tells the user that the comparison took place. The
    // negative codes for an unsaved search and a first run are not shown.
    if (fresh >= 0) _log(QString("%1 new since %2").arg(fresh).arg(since));
    // This run has shown the search's news itself.
    if (fresh != -1) forget_background_news(m_run_term, m_run_state);
    {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().set_value("has_searched", true);
    }
    _populate_results();
    m_export_btn->setEnabled(!m_results.empty());
    set_busy(false);
    _update_row_buttons();
    if (m_results.empty()) {
        _log("No opportunities found. Try broader keywords or a different state.");
        m_ctx.show_status(QString::fromUtf8("No grants found \u2014 try broader search terms."), 8000);
    }
}

// m_results and the table are not touched, so the previous search's rows stay usable. The busy
// state ends before the warning is shown, so the progress bar does not run on behind the box.
void SearchTab::_on_failed(const QString& message) {
    set_busy(false);
    _log("Search failed: " + message);
    m_ctx.dialogs().warning("Search problem", "The search couldn't finish:\n\n" + message +
                                                  "\n\nCheck your internet connection and try again.");
}

// Draws m_results from scratch; called after a search and again when the document changes, so it
// must depend on nothing from the previous drawing. Rows are matched to the pipeline here, which
// is how the green marks stay current.
void SearchTab::_populate_results() {
    // With sorting on, setting a cell in the sorted column could move its row at once, and the
    // remaining cells of row r would land in a different grant's row.
    m_table->setSortingEnabled(false);
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(m_results.size()));
    const Json pipeline = m_ctx.document().records(Section::pipeline);
    // The user's own record beside each estimate; follows stage changes, since
    // the table is redrawn on every pipeline change.
    const Calibration odds = calibrate(pipeline, local_today());
    const QColor green_bg(225, 245, 225);
    // Text keeps its colour's meaning but must stay readable on the cell: the
    // light green of a row in the pipeline in either theme, or the theme's
    // table background.
    const QColor table_bg = theme_colour(json_bool(m_ctx.document().data(), "dark"), "table_bg");
    const QColor dark_text = theme_colour(false, "text");
    for (int r = 0; r < static_cast<int>(m_results.size()); ++r) {
        const Json& row = m_results[static_cast<std::size_t>(r)];
        bool in_pipeline = false;
        for (const auto& entry : pipeline) {
            // Both texts must be exactly equal; a difference in case or spacing makes it another
            // grant.
            if (json_text(entry, "Title") == json_text(row, "Title") &&
                json_text(entry, "Funder") == json_text(row, "Funder")) {
                in_pipeline = true;
                break;
            }
        }
        for (int c = 0; c < m_table->columnCount(); ++c) {
            const std::string key(COLUMNS[static_cast<std::size_t>(c)]);
            const QString text = qs(json_text(row, key));
            auto* item = new _SortItem(text, kind_of(c));
            const QColor cell_bg = in_pipeline ? green_bg : table_bg;
            std::optional<QColor> colour;
            if (c == kLink && !text.isEmpty()) colour = QColor(0, 102, 204);
            if (c == kFit) {
                // Fit bands: 50 and up is green, 25 to 49 amber, below that grey. A blank cell
                // reads as 0 and is grey.
                const int v = percent_value(text);
                colour = v >= 50 ? QColor(0, 130, 0) : v >= 25 ? QColor(170, 120, 0) : QColor(130, 130, 130);
            }
            if (c == kWin) {
                // Win has an extra blue band and other limits than Fit: 65 is green, 64 blue, 44
                // amber and 27 grey.
                const int v = percent_value(text);
                colour = v >= 65   ? QColor(0, 130, 0)
                         : v >= 45 ? QColor(30, 110, 190)
                         : v >= 28 ? QColor(170, 120, 0)
                                   : QColor(130, 130, 130);
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
                const std::string label = json_text(row, "_win_label");
                // Rows without a label get no tooltip, since it would begin with an empty
                // estimate. Factors that are not strings are skipped, because get<std::string>()
                // would throw on them.
                if (!label.empty()) {
                    QStringList factors;
                    for (const auto& f2 : json_array(row, "_win_factors")) {
                        if (f2.is_string()) factors << qs(f2.get<std::string>());
                    }
                    item->setToolTip(qs(label) + QString::fromUtf8(" chance to win \u2014 ") + factors.join("; ") +
                                     "\n" + qs(record_at_level_text(odds, v, json_text(row, "Source"))));
                }
            }
            // The colour is adjusted against the background this cell will really have, so the
            // same blue link can come out differently on a green row and on a dark table.
            if (colour) {
                item->setForeground(readable_on(*colour, cell_bg));
            } else if (in_pipeline) {
                // A green row stays light in the dark theme, where the default text colour is
                // meant for a dark background, so uncoloured cells take the light theme's text
                // colour.
                item->setForeground(dark_text);
            }
            if (in_pipeline) item->setBackground(green_bg);
            if (c == kTitle && json_bool(row, "_new")) {
                item->setIcon(new_marker());
                // apply_new_filter looks for this role on the Title cell; the icon alone would not
                // make the row count as new.
                item->setData(NEW_ROLE, true);
                item->setToolTip("New since this saved search last ran");
            }
            // The table takes ownership of the item here, and clearContents deletes it on the next
            // redraw.
            m_table->setItem(r, c, item);
        }
    }
    // Sorts at once by the header's current column, so the user's chosen order survives a redraw.
    // From here on table row r is no longer necessarily m_results[r].
    m_table->setSortingEnabled(true);
    m_columns->refit();
    bool any_new = false;
    for (const auto& row : m_results) any_new = any_new || json_bool(row, "_new");
    {
        // Unticking would otherwise emit toggled and run the filter in the middle of this update.
        // The box is unticked when nothing is new, because it would then hide the whole table
        // while being disabled and impossible to untick.
        const QSignalBlocker quiet(m_only_new_check);
        if (!any_new) m_only_new_check->setChecked(false);
        m_only_new_check->setEnabled(any_new);
    }
    // The sort above has already triggered the filter through layoutChanged, but with the box's
    // earlier state. This call applies the settled one.
    apply_new_filter();
    _update_row_buttons();
}

// Qt keeps hidden rows by position and not by content, so after a sort the flags would sit on the
// wrong grants. Each row is therefore set anew, shown or hidden, from the mark on its Title cell.
// A row without a Title cell counts as not new.
void SearchTab::apply_new_filter() {
    const bool only_new = m_only_new_check->isChecked();
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem* title = m_table->item(r, kTitle);
        m_table->setRowHidden(r, only_new && !(title && title->data(NEW_ROLE).toBool()));
    }
    // A row the filter hid is no longer something the user has chosen.
    const int current = m_table->currentRow();
    if (current >= 0 && m_table->isRowHidden(current)) {
        // Both steps are needed: clearing the selection removes the highlight, but the current row
        // would remain, and that is what _selected_grant and the buttons go by.
        m_table->clearSelection();
        m_table->setCurrentItem(nullptr);
    }
    _update_row_buttons();
}

// Collects the displayed texts of the current row under their column names. Values are strings,
// with an empty one for a missing cell, and keys that are not columns, such as _new or _win_label,
// are not included.
std::optional<Json> SearchTab::_selected_grant() const {
    const int row = m_table->currentRow();
    // Nothing acts on a row the user cannot see.
    if (row < 0 || m_table->isRowHidden(row)) return std::nullopt;
    Json grant = Json::object();
    for (int c = 0; c < m_table->columnCount(); ++c) {
        const QTableWidgetItem* item = m_table->item(row, c);
        grant[std::string(COLUMNS[static_cast<std::size_t>(c)])] = item ? item->text().toStdString() : std::string{};
    }
    return grant;
}

// Uses the same test for a visible current row as _selected_grant, so an enabled row button has a
// grant to act on. The AI and explain buttons also wait for their own busy flags, so whoever
// changes one of those must call this again.
void SearchTab::_update_row_buttons() {
    const int current = m_table->currentRow();
    const bool has_row = current >= 0 && current < m_table->rowCount() && !m_table->isRowHidden(current);
    m_add_btn->setEnabled(has_row);
    m_portal_btn->setEnabled(has_row);
    m_template_btn->setEnabled(has_row);
    // While a draft is being written its button stays busy; a click would do nothing.
    m_ai_btn->setEnabled(has_row && !m_ai_busy);
    m_explain_btn->setEnabled(has_row && !m_explain_busy);
}

void SearchTab::open_portal() {
    const auto grant = _selected_grant();
    if (!grant) return;
    const QString link = qs(json_text(*grant, "Link"));
    // Rows whose link is empty or does not start with "http" are left without an action or a log
    // line, although the button is enabled for them.
    if (!link.startsWith("http")) return;
    m_ctx.desktop().open_url(link);
    _log("Opened portal: " + link);
}

// A change to the saved searches refills just their list, a change to the whole document does that
// and redraws the results, and other sections cause a redraw only. The redraw is skipped while
// there are no results.
void SearchTab::show_section(Section section) {
    if (section == Section::saved_searches || section == Section::whole) _load_saved_searches();
    // Redrawn so that the green in-pipeline marks and the colours are current.
    if (section != Section::saved_searches && !m_results.empty()) _populate_results();
}

// Exports m_results in ranked order, so sorting by a header or ticking "Only new" does not change
// what is written.
void SearchTab::export_results() {
    _export_rows(m_ctx, m_results, std::span<const std::string_view>(COLUMNS.data(), COLUMNS.size()),
                 "Corvell_Grant_Results");
}

// These three read the widgets at the moment of the call, so a caller that needs the values to
// stay fixed during a long task must take them at its start.
QString SearchTab::draft_type() const { return m_draft_type_combo->currentText(); }
QString SearchTab::funder_questions() const { return m_funder_q_input->text(); }
bool SearchTab::auto_fetch_rfp() const { return m_autofetch_check->isChecked(); }

}  // namespace mireldev::ui

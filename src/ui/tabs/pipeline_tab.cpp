/*
 * Shows the document's pipeline section as an editable table and writes each edited cell straight
 * back to its record. Row i of the table stands for entry i of the list, so whatever adds or
 * removes an entry also extends or reloads the table. Table fills run with the table's signals
 * blocked, and document writes run inside a Document::Origin scope naming this tab. The Grants.gov
 * check passes from check_for_changes through a worker to _on_changes_fetched, and then to
 * _show_changes, which compares, asks and applies. Code that waits on a dialog looks its entry up
 * again afterwards, because the document may have changed meanwhile.
 */
#include "ui/tabs/pipeline_tab.h"

#include "core/pipeline/calibration.h"
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"
#include "core/pipeline/pipeline_constants.h"
#include "core/records/records.h"
#include "core/scoring/scoring.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"
#include "core/watch/opportunity_watch.h"
#include "ui/dialogs/changes_dialog.h"
#include "ui/dialogs/checklist_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/services/export_rows.h"
#include "ui/text_conv.h"
#include "ui/widgets/choice_delegate.h"
#include "ui/widgets/column_fitter.h"
#include "workers/change_check_worker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <set>

namespace mireldev::ui {

namespace {

// These are table columns and also positions in PIPELINE_COLUMNS: fill_row and _on_item_changed
// index that list with the table column. If the list is reordered, these must change with it.
constexpr int COL_TITLE = 0;
constexpr int COL_FUNDER = 1;
constexpr int COL_STAGE = 2;
constexpr int COL_DEADLINE = 3;
constexpr int COL_AMOUNT = 4;
constexpr int COL_LINK = 5;
constexpr int COL_NOTES = 6;

const QColor WHITE(255, 255, 255);
const QColor RED(255, 200, 200);
const QColor ORANGE(255, 235, 180);
const QColor GREEN(210, 245, 210);
// Deadline cells have light backgrounds in either theme, so their text stays dark.
const QColor DEADLINE_TEXT(0x22, 0x28, 0x38);

// An entry whose stage is not in STAGES is shown with the first one, so the cell always holds a
// choice the drop-down offers. Nothing is written back to the entry here.
QString shown_stage(const Json& entry) {
    const std::string stage = entry_stage(entry);
    for (const auto s : STAGES) {
        if (s == stage) return qs(s);
    }
    return qs(STAGES[0]);
}

}  // namespace

// Builds the widgets and connections but adds no rows; the table stays empty until
// _load_pipeline_into_ui runs.
PipelineTab::PipelineTab(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_table(new QTableWidget(this)) {
    setObjectName("pipelineTab");
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        "Application pipeline - edit cells directly. Deadlines highlight red (passed) or orange (within 14 days). "
        "Changes save automatically.",
        this);
    intro->setObjectName("pipeline_label");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table->setObjectName("pipeline_table");
    m_table->setColumnCount(static_cast<int>(PIPELINE_COLUMNS.size()));
    QStringList headers;
    for (const auto c : PIPELINE_COLUMNS) headers << qs(c);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSortingEnabled(false);  // row i must stay entry i
    m_table->setWordWrap(false);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    // Columns fit their contents (a deadline such as "December 20, 2026"
    // whole); when room is short, notes and links give way to the title.
    m_columns = new ColumnFitter(m_table, COL_TITLE, 240,
                                 {{COL_NOTES, 120, 300},
                                  {COL_LINK, 110, 220},
                                  {COL_FUNDER, 120, 240},
                                  {COL_AMOUNT, 90, 130},
                                  {COL_DEADLINE, 110, 190},
                                  {COL_STAGE, 140, 140}});
    // Applies to the columns without a delegate of their own; Stage gets its own below, which Qt
    // prefers. A view does not own its delegates, hence the table as parent.
    m_table->setItemDelegate(new WholeCellDelegate(m_table));
    QStringList stages;
    for (const auto s : STAGES) stages << qs(s);
    m_table->setItemDelegateForColumn(COL_STAGE, new ChoiceDelegate(stages, "stage_editor", m_table));
    // itemChanged fires when code sets an item or its background too, not just after typing. That
    // is why filling and colouring block the table's signals.
    connect(m_table, &QTableWidget::itemChanged, this, &PipelineTab::_on_item_changed);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &PipelineTab::_on_double_click);
    // One click on a stage opens its drop-down.
    connect(m_table, &QTableWidget::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == COL_STAGE) m_table->edit(index);
    });
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    const auto add_button = [this, buttons](const QString& text, const char* name, void (PipelineTab::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    add_button("Add row", "add_row_btn", &PipelineTab::add_row);
    add_button("Details / Checklist", "details_btn", &PipelineTab::open_details);
    add_button("Remove selected", "remove_btn", &PipelineTab::remove_selected);
    add_button("Export Pipeline to Excel", "export_pipeline_btn", &PipelineTab::export_pipeline);
    // Colours depend on today's date, so in a window left open overnight they can be a day behind
    // until something colours the cells again.
    add_button("Recheck deadlines", "recheck_btn", &PipelineTab::_color_pipeline);
    // Made without add_button: the pointer is kept so that a check can disable and relabel the
    // button, and check_for_changes takes an argument that add_button's slot type has no room for.
    m_check_btn = new QPushButton("Check for changes", this);
    m_check_btn->setObjectName("check_changes_btn");
    m_check_btn->setToolTip(
        "Fetch every open Grants.gov entry again and list moved deadlines, new statuses, award ceilings and "
        "titles. You choose which changes to copy in.");
    connect(m_check_btn, &QPushButton::clicked, this, [this] { check_for_changes(false); });
    buttons->addWidget(m_check_btn);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Gives a reference to the list, not a copy. Callers that change entries work on a copy and write
// it back; callers that have run a dialog call this again.
const Json& PipelineTab::pipeline_view() const { return m_ctx.document().records(Section::pipeline); }

bool PipelineTab::_in_pipeline(const std::string& title, const std::string& funder) const {
    return in_pipeline(pipeline_view(), title, funder);
}

namespace {
// The row must exist already and the caller must have blocked the table's signals. Otherwise each
// setItem would reach _on_item_changed and be saved as an edit, including a stage shown only as a
// fallback.
void fill_row(QTableWidget* table, int row, const Json& entry) {
    for (int col = 0; col < static_cast<int>(PIPELINE_COLUMNS.size()); ++col) {
        const QString text = col == COL_STAGE ? shown_stage(entry) : qs(json_text(entry, PIPELINE_COLUMNS[col]));
        table->setItem(row, col, new QTableWidgetItem(text));
    }
}

// The index of the entry with this title and funder, preferring `hint`
// (the row it was at); -1 when none has them any more.
int locate(const Json& list, int hint, const std::string& title, const std::string& funder) {
    const auto matches = [&](const Json& e) {
        return json_text(e, "Title") == title && json_text(e, "Funder") == funder;
    };
    const int size = static_cast<int>(list.size());
    // Title and funder need not be unique, so the old row is tried first. With the same pair at 1
    // and 4 and a hint of 4 this gives 4, where the scan alone would give 1.
    if (hint >= 0 && hint < size && matches(list[static_cast<std::size_t>(hint)])) return hint;
    for (int i = 0; i < size; ++i) {
        if (matches(list[static_cast<std::size_t>(i)])) return i;
    }
    return -1;
}

// Judges the text in the cell rather than the record, so the table must be filled before it is
// coloured. A missing item is passed over.
void color_cell(QTableWidgetItem* item, std::chrono::year_month_day today) {
    if (!item) return;
    switch (deadline_urgency(item->text().toStdString(), today)) {
        // White is set explicitly so that a cell whose date was cleared loses the colour it had
        // before.
        case Urgency::none: item->setBackground(WHITE); break;
        case Urgency::overdue: item->setBackground(RED); break;
        case Urgency::soon: item->setBackground(ORANGE); break;
        case Urgency::later: item->setBackground(GREEN); break;
    }
    item->setForeground(DEADLINE_TEXT);
}
}  // namespace

void PipelineTab::_load_pipeline_into_ui() {
    const Json& list = pipeline_view();
    {
        // The block ends with this scope, before the columns are refitted; _color_pipeline sets up
        // its own.
        const QSignalBlocker quiet(m_table);
        m_table->setUpdatesEnabled(false);
        m_table->clearContents();
        m_table->setRowCount(static_cast<int>(list.size()));
        int row = 0;
        for (const auto& entry : list) fill_row(m_table, row++, entry);
        m_table->setUpdatesEnabled(true);
    }
    m_columns->refit();
    // Last, because it reads the deadline cells that were just filled.
    _color_pipeline();
}

void PipelineTab::_color_pipeline() {
    // Display only: not an edit, so nothing is saved or refreshed.
    const QSignalBlocker quiet(m_table);
    // Taken once for the whole pass, so that all rows are judged against the same day even around
    // midnight.
    const auto today = local_today();
    for (int row = 0; row < m_table->rowCount(); ++row) color_cell(m_table->item(row, COL_DEADLINE), today);
    m_table->viewport()->update();
}

// Returns true when an entry was added and false when its title and funder are already there. The
// test uses the built entry, not the raw grant, so it compares the texts that would be stored.
bool PipelineTab::_add_to_pipeline(const Json& grant, bool log) {
    const OrgProfile profile = m_ctx.profile();
    Json entry = make_pipeline_entry(grant, profile.amount);
    const std::string title = json_text(entry, "Title");
    if (in_pipeline(pipeline_view(), title, json_text(entry, "Funder"))) {
        if (log) m_ctx.log("Already in pipeline.");
        return false;
    }
    // The estimate it joins with, scored as the results table scores it, so
    // that its outcome can later tell how such estimates fare.
    const auto today = local_today();
    entry[std::string(ESTIMATE_KEY)] = make_estimate(grant, win_probability(grant, profile, today), today);
    // The index of the new entry decides how the table follows. With 5 rows shown and index 5 the
    // table is in step and grows to 6; with any other row count it is rebuilt from the document.
    const int row = static_cast<int>(add_entry(entry));
    if (log) m_ctx.log("Added to pipeline: " + QString::fromStdString(utf8_left(title, 60)));
    // Appending one row keeps row i = entry i without rebuilding the table.
    if (m_table->rowCount() == row) {
        const QSignalBlocker quiet(m_table);
        // The row has to exist before fill_row, since setItem does nothing for a row outside the
        // table.
        m_table->setRowCount(row + 1);
        fill_row(m_table, row, entry);
        color_cell(m_table->item(row, COL_DEADLINE), today);
    } else {
        _load_pipeline_into_ui();
    }
    return true;
}

// The cell's position alone names the record and the field, which holds only while row i is entry
// i.
void PipelineTab::_on_item_changed(QTableWidgetItem* item) {
    if (!item) return;
    const int row = item->row();
    const int col = item->column();
    // The list may have shrunk since the edit began.
    if (row < 0 || row >= static_cast<int>(pipeline_view().size()) || col < 0 ||
        col >= static_cast<int>(PIPELINE_COLUMNS.size())) {
        return;
    }
    // Stage goes its own way because choosing "Awarded" has a follow-up question.
    if (col == COL_STAGE) {
        _on_stage_changed(row, item->text());
        return;
    }
    const Document::Origin self(m_ctx.document(), this);
    m_ctx.document().set_field(Section::pipeline, static_cast<std::size_t>(row),
                               std::string(PIPELINE_COLUMNS[static_cast<std::size_t>(col)]),
                               item->text().toStdString());
    // The new background does not come back here as another edit, because _color_pipeline blocks
    // the table's signals.
    if (col == COL_DEADLINE) _color_pipeline();
}

void PipelineTab::_on_stage_changed(int row, const QString& stage) {
    if (row < 0 || row >= static_cast<int>(pipeline_view().size())) return;
    // Copied before the write below, so that the texts taken from it do not depend on a list that
    // is being changed.
    const Json entry = pipeline_view()[static_cast<std::size_t>(row)];
    std::string title = json_text(entry, "Title");
    std::string funder = json_text(entry, "Funder");
    std::string deadline = json_text(entry, "Deadline");
    {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().set_field(Section::pipeline, static_cast<std::size_t>(row), "Stage", stage.toStdString());
    }
    if (stage != "Awarded") return;
    // Asked once the drop-down has closed: a message box opened from inside
    // the editor's commit would pull the editor away under its own feet.
    QTimer::singleShot(0, this,
                       [this, title = std::move(title), funder = std::move(funder), deadline = std::move(deadline)] {
                           // Runs from the event loop after _on_stage_changed has returned, so it
                           // holds its own copies of the texts. With the tab as the timer's
                           // context, it is not called if the tab has been destroyed by then.
                           _offer_obligation(title, funder, deadline);
                       });
}

void PipelineTab::_offer_obligation(const std::string& title_text, const std::string& funder,
                                    const std::string& deadline) {
    const QString title = QString::fromStdString(trim(title_text));
    // No question for a title that is empty or only spaces, nor for a grant that already has an
    // obligation, for instance when a stage is set to "Awarded" a second time.
    if (title.isEmpty() || has_record_labelled(m_ctx.document().records(Section::obligations), "Grant", title_text))
        return;
    const bool yes = m_ctx.dialogs().question(
        QString::fromUtf8("Grant awarded \u2014 congratulations!"),
        QString::fromUtf8("Set up reporting deadlines for \u201c") + title +
            QString::fromUtf8("\u201d now?\n\nThis adds it to Awards & Reporting so you don't miss report or "
                              "renewal dates."),
        true);
    // Tested again because the question ran the event loop, and the obligation may have been added
    // while it was open.
    if (!yes || has_record_labelled(m_ctx.document().records(Section::obligations), "Grant", title_text)) return;
    // The same record, and the same test for an existing one, as the Awards
    // tab's own import of awarded grants; the table adds and saves it.
    emit obligation_requested(award_obligation(title_text, funder, deadline));
    // Sent after the record, so that receivers connected directly have handled the new obligation
    // before the tab changes.
    emit goto_tab_requested(TabId::awards);
}

void PipelineTab::add_row() {
    add_entry(blank_pipeline_entry());
    _load_pipeline_into_ui();
    // The new entry goes to the end of the list, so after the reload it is the last row. It is
    // selected, scrolled into view and opened for typing its title.
    const int last = m_table->rowCount() - 1;
    m_table->setCurrentCell(last, COL_TITLE);
    m_table->scrollToItem(m_table->item(last, COL_TITLE));
    m_table->editItem(m_table->item(last, COL_TITLE));
}

void PipelineTab::remove_selected() {
    const int row = m_table->currentRow();
    const Json& view = pipeline_view();
    // currentRow is -1 when nothing is selected, which ends here as well.
    if (row < 0 || row >= static_cast<int>(view.size())) {
        m_ctx.dialogs().information("Remove", "Select a pipeline row first.");
        return;
    }
    // Copied as strings, because they must still identify the entry after the question, when the
    // row number may no longer be right.
    const std::string title_text = json_text(view[static_cast<std::size_t>(row)], "Title");
    const std::string funder = json_text(view[static_cast<std::size_t>(row)], "Funder");
    QString title = QString::fromStdString(title_text);
    if (title.isEmpty()) title = "this grant";
    const bool yes =
        m_ctx.dialogs().question("Remove from pipeline",
                                 QString::fromUtf8("Remove \u201c") + title +
                                     QString::fromUtf8("\u201d from your pipeline? This cannot be undone."),
                                 false);
    if (!yes) return;
    // The question ran the event loop: the document may have changed under it.
    const int index = locate(pipeline_view(), row, title_text, funder);
    // The entry was removed or renamed while the question was open, so nothing is removed rather
    // than whatever now sits in that row.
    if (index < 0) return;
    {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().remove_record(Section::pipeline, static_cast<std::size_t>(index));
    }
    _load_pipeline_into_ui();
}

void PipelineTab::open_details() {
    const int row = m_table->currentRow();
    const Json& view = pipeline_view();
    if (row < 0 || row >= static_cast<int>(view.size())) {
        m_ctx.dialogs().information("Select a row", "Pick a pipeline item first.");
        return;
    }
    const std::string title = json_text(view[static_cast<std::size_t>(row)], "Title");
    const std::string funder = json_text(view[static_cast<std::size_t>(row)], "Funder");
    ChecklistDialog dialog(view[static_cast<std::size_t>(row)], this);
    if (run_modal(dialog) != QDialog::Accepted) return;
    // The dialog ran the event loop: look the entry up again.
    const int index = locate(pipeline_view(), row, title, funder);
    if (index < 0) return;
    // A copy of the entry as it stands now, not as it was when the dialog opened, so edits made to
    // other fields in the meantime are kept.
    Json entry = pipeline_view()[static_cast<std::size_t>(index)];
    // The named fields below need an object; an entry of any other kind is replaced by an empty
    // one.
    if (!entry.is_object()) entry = Json::object();
    entry["checklist"] = dialog.checklist();
    entry["tasks"] = dialog.tasks();
    {
        const Document::Origin self(m_ctx.document(), this);
        // The table is not reloaded, since neither the checklist nor the tasks have a column in
        // it.
        m_ctx.document().update_record(Section::pipeline, static_cast<std::size_t>(index), std::move(entry));
    }
    m_ctx.log("Saved checklist (" + QString::number(dialog.done()) + "/" + QString::number(CHECKLIST_ITEMS.size()) +
              ") for " + QString::fromStdString(utf8_left(title, 40)));
}

void PipelineTab::export_pipeline() {
    _export_rows(m_ctx, pipeline_view(), PIPELINE_COLUMNS, "Corvell_Grant_Pipeline");
}

void PipelineTab::_on_double_click(int row, int column) {
    if (column != COL_LINK) return;
    const QTableWidgetItem* item = m_table->item(row, column);
    if (!item) return;
    const QString link = item->text().trimmed();
    // Covers both http and https. Other text in the column, such as a note or a bare host name,
    // opens nothing.
    if (link.startsWith("http")) m_ctx.desktop().open_url(link);
}

// ---- changes on Grants.gov ----

namespace {

// Filled by position, so the order here must match that of OpportunityNow's members.
OpportunityNow now_from(const Json& result) {
    return {json_text(result, "status"), json_text(result, "close_date"), json_text(result, "award_ceiling"),
            json_text(result, "title")};
}

// The fetched state of each opportunity id that the service gave.
std::map<std::string, OpportunityNow> by_id(const Json& results) {
    std::map<std::string, OpportunityNow> out;
    for (const auto& r : results) {
        // Replies with an error are left out, which lets callers tell "not read" from "no change".
        // If an id came twice, the later reply would win.
        if (r.is_object() && !r.contains("error")) out[json_text(r, "id")] = now_from(r);
    }
    return out;
}

}  // namespace

// A quiet check stores what it finds and announces it by signal; one started from the button ends
// in a dialog. Only one runs at a time.
void PipelineTab::check_for_changes(bool quiet) {
    if (m_change_worker.busy()) {
        // The quiet start-up check is running: its result is shown instead of
        // starting a second one.
        if (!quiet && !m_show_when_done) {
            m_show_when_done = true;
            m_check_btn->setEnabled(false);
            m_check_btn->setText("Checking...");
            m_ctx.log("Waiting for the Grants.gov check that is already running ...");
        }
        return;
    }
    Json ids = Json::array();
    // Counts open entries that cannot be checked. With one awarded entry, one open entry that
    // cannot be checked and two open ones sharing an id, skipped is 1 and a single id is asked
    // for.
    int skipped = 0;
    std::set<std::string> asked;
    for (const auto& entry : pipeline_view()) {
        const std::string stage = entry_stage(entry);
        if (stage == "Awarded" || stage == "Declined") continue;
        if (!is_checked_for_changes(entry)) {
            ++skipped;
            continue;
        }
        if (asked.insert(watched_id(entry)).second) ids.push_back(watched_id(entry));
    }
    if (ids.empty()) {
        // A click still gets an answer when there is nothing to fetch: the dialog opens without
        // changes but with the skipped count.
        if (!quiet) _show_changes(Json::array(), skipped);
        return;
    }
    if (!quiet) {
        // Only for a check the user started. During a quiet one the button stays enabled, so that
        // a click can ask for its result through the branch above.
        m_check_btn->setEnabled(false);
        m_check_btn->setText("Checking...");
        m_ctx.log(QString("Checking %1 Grants.gov opportunit%2 for changes ...")
                      .arg(ids.size())
                      .arg(ids.size() == 1 ? "y" : "ies"));
    }
    // Needed after a quiet check too, because a click while it ran may have disabled the button.
    const auto done = [this] {
        m_check_btn->setEnabled(true);
        m_check_btn->setText("Check for changes");
    };
    // A click on "Check for changes" while a quiet check runs asks for its result.
    const auto shown = [this, quiet] {
        // Read when the check ends, not when it starts: a quiet check that was clicked on
        // meanwhile gives true here and is shown. The flag is then cleared so that the next quiet
        // check stays quiet, which means this may be called only once per check.
        const bool show = !quiet || m_show_when_done;
        m_show_when_done = false;
        return show;
    };
    m_ctx.workers().start<workers::ChangeCheckWorker>(&m_change_worker, m_ctx.service_hosts(),
                                                      {{},
                                                       [this, done, shown, skipped](const Json& results) {
                                                           // The button is restored first, because the next
                                                           // call may open a dialog and not return until it is
                                                           // closed.
                                                           done();
                                                           _on_changes_fetched(results, skipped, !shown());
                                                       },
                                                       [this, done, shown](const QString& message) {
                                                           done();
                                                           _report_check_failed(message, !shown());
                                                       }},
                                                      ids);
}

void PipelineTab::_report_check_failed(const QString& message, bool quiet) {
    // One line, and nothing changes.
    const QString line = "Could not check for changes: " + message;
    m_ctx.log(line);
    if (quiet) {
        // -1 marks a failure and comes with a message. Found changes are announced with a count
        // above 0 and an empty message.
        emit changes_found(-1, line);
    } else {
        m_ctx.dialogs().warning("Check for changes", line);
    }
}

void PipelineTab::_on_changes_fetched(const Json& results, int skipped, bool quiet) {
    const auto now = by_id(results);
    // Relies on one reply per id, which check_for_changes prepares by asking for each id once.
    // With 5 replies of which 1 is an error, the map holds 4 and 1 is unreadable.
    const int unreadable = static_cast<int>(results.size() - now.size());
    if (now.empty() && !results.empty()) {
        // Nothing could be read: that is a failed check, not "no changes", and
        // the once-a-day check is not marked as done.
        const std::string first = json_text(results[0], "error");
        const QString which = results.size() == 1 ? QString("the opportunity")
                                                  : QString("any of the %1 opportunities").arg(results.size());
        _report_check_failed(QString("Grants.gov gave no readable answer for %1 in your pipeline (%2).")
                                 .arg(which, qs(first.empty() ? std::string("unreadable reply") : first)),
                             quiet);
        return;
    }
    // What a check reads for the first time (the award ceiling) is remembered
    // without asking: it changes no field the user sees.
    int changes = 0;
    Json list = pipeline_view();
    bool learned = false;
    for (auto& entry : list) {
        // An entry that was added, or whose id was edited, while the worker ran may have no reply
        // here and is left for a later check.
        const auto it = now.find(watched_id(entry));
        if (it == now.end() || !is_checked_for_changes(entry)) continue;
        // Comes before the comparison, so that the entry is compared with the newly learned values
        // already in place.
        Json known = learn_unknown_fields(entry, it->second);
        if (known != entry) {
            entry = std::move(known);
            learned = true;
        }
        // Counted per entry: two entries sharing an opportunity with one moved deadline make 2.
        changes += static_cast<int>(compare_opportunity(entry, it->second).size());
    }
    {
        const Document::Origin self(m_ctx.document(), this);
        if (learned) m_ctx.document().set_records(Section::pipeline, std::move(list));
        // Recorded once at least one opportunity was read, even if others failed, and also when
        // nothing had changed.
        m_ctx.document().set_value(std::string(CHANGES_CHECKED_KEY), iso_date(local_today()));
    }
    if (quiet) {
        // The raw replies are kept rather than the differences, so that review_found_changes
        // compares them with the entries as they are when the user looks.
        m_found = results;
        m_found_skipped = skipped;
        if (changes > 0) emit changes_found(changes, {});
        return;
    }
    m_ctx.log(QString("Grants.gov: %1 change(s) found.").arg(changes) +
              (unreadable > 0 ? QString(" %1 could not be read.").arg(unreadable) : QString()));
    _show_changes(results, skipped);
}

void PipelineTab::review_found_changes() {
    const Json results = m_found;
    const int skipped = m_found_skipped;
    // Cleared before the dialog opens. A quiet check that ends while it is open stores new
    // findings here, and clearing afterwards would lose them.
    m_found = Json::array();
    _show_changes(results, skipped);
}

void PipelineTab::_show_changes(const Json& results, int skipped) {
    const auto now = by_id(results);
    int unreadable = 0;
    for (const auto& r : results) unreadable += r.is_object() && r.contains("error") ? 1 : 0;

    // The changes as the entries stand now, each with the place and id of
    // its entry: two entries may share an opportunity, and a tick is for the
    // one it is shown beside.
    struct Found {
        std::size_t index;
        std::string id;
        OpportunityChange change;
    };
    // found and lines are filled in step, so a position returned by the dialog for a line is also
    // the position of its change in found.
    std::vector<Found> found;
    std::vector<ChangeLine> lines;
    std::set<std::string> checked;
    const Json& view = pipeline_view();
    for (std::size_t i = 0; i < view.size(); ++i) {
        const Json& entry = view[i];
        const std::string id = watched_id(entry);
        const auto it = now.find(id);
        if (it == now.end() || !is_checked_for_changes(entry)) continue;
        // A set of ids, so two entries sharing an opportunity count as one checked.
        checked.insert(id);
        for (auto& change : compare_opportunity(entry, it->second)) {
            lines.push_back({qs(json_text(entry, "Title")), qs(change.what), qs(change.old_text), qs(change.new_text)});
            // Must follow the line above, which still reads the texts of the change that is moved
            // away here.
            found.push_back({i, id, std::move(change)});
        }
    }
    ChangesDialog dialog(lines, static_cast<int>(checked.size()), skipped, unreadable, this);
    if (run_modal(dialog) != QDialog::Accepted) return;
    const std::vector<int> ticked = dialog.ticked();
    const std::vector<int> dismissed = dialog.dismissed();
    if (ticked.empty() && dismissed.empty()) return;

    // Look the entries up again: the document may have moved while the dialog
    // was open. A change is applied or dismissed only while it still holds
    // against its entry as it is.
    const auto today = local_today();
    int applied = 0;
    int set_aside = 0;
    // All accepted changes go into this one copy, which is written back once at the end.
    Json list = pipeline_view();
    // Gives null when the index is past the end, when another id now stands there, or when the
    // comparison no longer yields the same field and new value, as when the user has typed the new
    // deadline in already. The pointer stays valid because list is not resized while it is in use.
    const auto entry_of = [&](const Found& f) -> Json* {
        if (f.index >= list.size() || watched_id(list[f.index]) != f.id) return nullptr;
        Json& entry = list[f.index];
        // at() finds the id, since found holds only ids that were looked up in now.
        for (const auto& c : compare_opportunity(entry, now.at(f.id))) {
            if (c.field == f.change.field && c.new_value == f.change.new_value) return &entry;
        }
        return nullptr;
    };
    for (int index : ticked) {
        const Found& f = found[static_cast<std::size_t>(index)];
        if (Json* entry = entry_of(f)) {
            apply_change(*entry, f.change, today);
            ++applied;
        }
    }
    for (int index : dismissed) {
        const Found& f = found[static_cast<std::size_t>(index)];
        if (Json* entry = entry_of(f)) {
            dismiss_change(*entry, f.change);
            ++set_aside;
        }
    }
    // When none of the choices still holds, the document is not written and the table not rebuilt.
    if (applied == 0 && set_aside == 0) return;
    {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().set_records(Section::pipeline, std::move(list));
    }
    if (applied > 0) m_ctx.log(QString("Applied %1 change(s) from Grants.gov to your pipeline.").arg(applied));
    if (set_aside > 0) m_ctx.log(QString("Dismissed %1 change(s) from Grants.gov.").arg(set_aside));
    // Applied changes can alter cells on show, such as titles and deadlines, and the deadline
    // colours with them.
    _load_pipeline_into_ui();
}

// Changes only the document and returns the index of the new entry. The caller brings the table
// into step, as _add_to_pipeline and add_row do.
std::size_t PipelineTab::add_entry(Json entry) {
    const Document::Origin self(m_ctx.document(), this);
    return m_ctx.document().add_record(Section::pipeline, std::move(entry));
}

}  // namespace mireldev::ui

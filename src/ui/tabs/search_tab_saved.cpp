// The Search tab's saved searches: the list the user keeps, a recall that
// runs one, and the background run of all of them at start-up whose new
// rows wait, marked, until the user looks.
#include "core/scoring/ranking.h"
#include "core/util/dates.h"
#include "core/watch/saved_search_news.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "workers/search_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <set>

namespace mireldev::ui {

// Rebuilds the list from the document. Signals are blocked because clearing the combo and adding
// its first item change the current index, which listeners would otherwise take for a choice by
// the user. Row 0 is a prompt and not a search, which is why recall and delete turn away indexes
// up to 0.
void SearchTab::_load_saved_searches() {
    const QSignalBlocker block(m_saved_combo);
    m_saved_combo->clear();
    m_saved_combo->addItem("-- recall a saved search --");
    for (const auto& s : m_ctx.document().records(Section::saved_searches)) {
        const QString term = qs(json_text(s, "term"));
        const QString state = qs(json_text(s, "state"));
        // The pair travels as JSON text in the item's data, and recall and delete parse it from
        // there instead of taking the label apart. Term "youth" with state "WA" is labelled "youth
        // [WA]"; without a state it is just "youth".
        Json record = {{"term", json_text(s, "term")}, {"state", json_text(s, "state")}};
        m_saved_combo->addItem(term + (state.isEmpty() ? QString() : " [" + state + "]"),
                               QString::fromStdString(record.dump()));
    }
}

void SearchTab::save_search() {
    const std::string term = m_search_input->text().trimmed().toStdString();
    const std::string state = m_state_combo->currentText().trimmed().toStdString();
    if (term.empty() && state.empty()) return;
    Json saved = m_ctx.document().records(Section::saved_searches);
    for (const auto& s : saved) {
        // Term and state together identify a search, so a second record with the same pair is not
        // added. The comparison is exact: "Youth" and "youth" are two searches.
        if (json_text(s, "term") == term && json_text(s, "state") == state) return;
    }
    m_ctx.document().add_record(Section::saved_searches, Json{{"term", term}, {"state", state}});
    _log("Saved search.");
}

void SearchTab::recall_saved(int index) {
    // Covers the prompt in row 0 as well as -1, which Qt uses for no selection.
    if (index <= 0) return;
    // The last argument turns off exceptions, so malformed text gives a discarded value instead of
    // a throw.
    const Json record = Json::parse(m_saved_combo->itemData(index).toString().toStdString(), nullptr, false);
    m_search_input->setText(qs(json_text(record, "term")));
    const int state_index = m_state_combo->findText(qs(json_text(record, "state")));
    if (state_index >= 0) m_state_combo->setCurrentIndex(state_index);
    search_all_sources();
}

void SearchTab::delete_saved_search() {
    const int index = m_saved_combo->currentIndex();
    if (index <= 0) {
        m_ctx.dialogs().information("Delete saved search", "Pick a saved search in the list first.");
        return;
    }
    const Json record = Json::parse(m_saved_combo->itemData(index).toString().toStdString(), nullptr, false);
    Json saved = m_ctx.document().records(Section::saved_searches);
    // The record is looked up by its term and state, not by its row in the combo, so the deletion
    // does not depend on both lists having the same order.
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        if (json_text(*it, "term") == json_text(record, "term") &&
            json_text(*it, "state") == json_text(record, "state")) {
            saved.erase(it);
            // Needed as well as quick: erase has invalidated the iterator, so the loop must not
            // advance it.
            break;
        }
    }
    m_ctx.document().set_records(Section::saved_searches, std::move(saved));
    _log("Deleted saved search.");
}

// ---- checked in the background ----

void SearchTab::check_saved_searches() {
    // A second call during a run would empty the queue that the running chain still takes its
    // searches from.
    if (checking_saved_searches()) return;
    m_bg_queue.clear();
    // Dropping news that were not shown loses nothing: their searches' records were not stored
    // either, so this run compares against the same records as the last one.
    m_bg_news.clear();
    for (const auto& s : m_ctx.document().records(Section::saved_searches)) {
        const QString term = qs(json_text(s, "term")).trimmed();
        const QString state = qs(json_text(s, "state")).trimmed();
        // A record with neither term nor state would search for nothing in particular, so it is
        // left out.
        if (!term.isEmpty() || !state.isEmpty()) m_bg_queue.emplace_back(term, state);
    }
    std::reverse(m_bg_queue.begin(), m_bg_queue.end());  // taken from the back, in stored order
    run_next_saved_search();
}

int SearchTab::saved_search_news_count() const {
    int total = 0;
    for (const auto& news : m_bg_news) total += news.fresh;
    return total;
}

// Compares the rows of a finished background run with the search's stored record, then either
// stores the new record at once or keeps rows and record together in m_bg_news. It marks rows in
// the caller's object.
void SearchTab::note_background_run(RankedResults& ranked, const QString& term, const QString& state) {
    Json& rows = ranked.rows;
    const Json saved = m_ctx.document().records(Section::saved_searches);
    const int index = find_saved_search(saved, term.toStdString(), state.toStdString());
    // The search may have been deleted while its run was under way; its results are then dropped.
    if (index < 0) return;
    const SavedSearchRun run = note_saved_search_run(saved[static_cast<std::size_t>(index)], rows, local_today());
    // A first run has no earlier rows to compare with, so it only sets the baseline and announces
    // nothing.
    if (run.first_run || run.new_count == 0) {
        // Nothing new to keep for the user: the search is simply up to date.
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().update_record(Section::saved_searches, static_cast<std::size_t>(index), run.record);
        return;
    }
    // The rows stay new until the user has seen them: the search's record is
    // stored only when its news are shown, or replaced by a recall.
    for (std::size_t i = 0; i < rows.size() && i < run.is_new.size(); ++i) {
        // Must happen before the push below, which takes the rows over into the waiting news with
        // their marks.
        if (run.is_new[i]) rows[i]["_new"] = true;
    }
    m_bg_news.push_back({term, state, run.record, ranked, run.new_count});
}

// Drops the waiting news of one search and announces the lower total, which may be 0. During a
// check it stays silent, since run_next_saved_search announces the total when the queue is empty.
void SearchTab::forget_background_news(const QString& term, const QString& state) {
    const auto gone = std::remove_if(m_bg_news.begin(), m_bg_news.end(), [&](const BackgroundNews& news) {
        return news.term == term && news.state == state;
    });
    if (gone == m_bg_news.end()) return;
    m_bg_news.erase(gone, m_bg_news.end());
    if (!checking_saved_searches()) emit saved_search_news(saved_search_news_count());
}

// One link of a chain: each call takes one search off the queue and starts its worker, and the
// worker's callbacks call this again. The call that finds the queue empty ends the chain and
// announces the total, if there is one.
void SearchTab::run_next_saved_search() {
    if (m_bg_queue.empty()) {
        const int fresh = saved_search_news_count();
        if (fresh > 0) {
            _log(QString("Saved searches: %1 new results").arg(fresh));
            emit saved_search_news(fresh);
        }
        return;
    }
    // Copied before pop_back destroys the entry. The callbacks capture them by value too, because
    // they run after this call has returned.
    const QString term = m_bg_queue.back().first;
    const QString state = m_bg_queue.back().second;
    m_bg_queue.pop_back();
    // One at a time; their progress lines stay out of the activity log.
    m_workers.start<workers::SearchWorker>(&m_bg_worker, m_ctx.service_hosts(),
                                           {{},
                                            [this, term, state](const Json& rows) {
                                                RankedResults scored = scored_rows(rows, term, state);
                                                // Has to precede the next step: after the last
                                                // search, run_next_saved_search adds up m_bg_news,
                                                // and this run's rows must already be in it.
                                                note_background_run(scored, term, state);
                                                run_next_saved_search();
                                            },
                                            [this](const QString&) { run_next_saved_search(); }},
                                           term, state, QString());
}

// Returns false only when a search in progress keeps the news waiting; having no news counts as
// success. Otherwise it merges the waiting rows, stores the searches' records and fills the table.
bool SearchTab::show_saved_search_news() {
    if (m_bg_news.empty()) return true;
    if (busy()) {
        m_ctx.show_status(
            QString::fromUtf8("A search is running — the new results of your saved searches wait until it "
                              "finishes."),
            8000);
        return false;
    }
    // Highest chance first across the searches, as one search would list them.
    RankedResults merged;
    std::set<std::string> shown;
    for (const auto& news : m_bg_news) {
        for (std::size_t i = 0; i < news.ranked.rows.size(); ++i) {
            const Json& r = news.ranked.rows[i];
            // A grant found by two searches is listed once, with the row and win value of the
            // search that comes first in m_bg_news.
            if (!shown.insert(row_key(r)).second) continue;
            merged.rows.push_back(r);
            // Rows and wins are parallel lists: a row skipped above must have its win skipped too,
            // or later rows would be paired with the wrong chance.
            merged.wins.push_back(news.ranked.wins[i]);
        }
    }
    sort_by_win(merged);
    m_results = std::move(merged.rows);
    // Seen now: each search remembers these rows from here on.
    const int fresh = saved_search_news_count();
    Json saved = m_ctx.document().records(Section::saved_searches);
    for (const auto& news : m_bg_news) {
        const int index = find_saved_search(saved, news.term.toStdString(), news.state.toStdString());
        // Records are changed in a local copy and stored in one call. A search that no longer
        // exists is skipped, so showing its news does not bring it back.
        if (index >= 0) saved[static_cast<std::size_t>(index)] = news.record;
    }
    m_bg_news.clear();
    {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().set_records(Section::saved_searches, std::move(saved));
        m_ctx.document().set_value("has_searched", true);
    }
    _populate_results();
    // Ticks the filter where it can be used and clears it where the box is disabled, so a disabled
    // box is not left filtering.
    m_only_new_check->setChecked(m_only_new_check->isEnabled());
    m_export_btn->setEnabled(!m_results.empty());
    _log(QString("Showing %1 new result(s) of your saved searches.").arg(fresh));
    return true;
}

}  // namespace mireldev::ui

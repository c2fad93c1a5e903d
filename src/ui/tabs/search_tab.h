#pragma once
#include "core/documents/draft_writers.h"
#include "core/scoring/ranking.h"
#include "core/util/json.h"
#include "ui/app_context.h"
#include "ui/pages/page.h"
#include "ui/services/worker_registry.h"

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace mireldev::ui {

class ColumnFitter;
class WorkerRegistry;

// Searches every grant source on a worker, ranks the rows (rank_results),
// keeps saved searches, exports results, and shows the drafting options and
// the application-wide activity log. One job a file: search_tab.cpp builds
// the tab and runs a search into the results table; search_tab_saved.cpp the
// saved searches and their background run; search_tab_drafting.cpp the
// drafts; search_tab_funder_doc.cpp the funder document model drafts follow;
// search_tab_assist.cpp the compliance check, fit explanation and answers.
class SearchTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::search;
    static constexpr const char* TITLE = "\U0001F50E  Search";

    SearchTab(AppContext& ctx, WorkerRegistry& workers, QWidget* parent = nullptr);
    explicit SearchTab(AppContext& ctx) : SearchTab(ctx, ctx.workers()) {}

    // Page: the saved searches, and the pipeline and theme that colour the
    // results.
    bool shows(Section section) const override {
        return section == Section::saved_searches || section == Section::pipeline || section == Section::preferences ||
               section == Section::whole;
    }
    void show_section(Section section) override;
    void on_shown() override { show_section(Section::pipeline); }

    // Writes a line to the window's activity log, which this tab shows.
    void _log(const QString& line);
    void search_all_sources();
    void _on_results(const Json& rows);
    void _on_failed(const QString& message);
    void _populate_results();
    void _load_saved_searches();
    void save_search();
    void delete_saved_search();
    void export_results();

    // Runs every saved search in the background, one after another, and
    // remembers their new rows; saved_search_news reports the total.
    void check_saved_searches();
    bool checking_saved_searches() const { return m_bg_worker.busy() || !m_bg_queue.empty(); }
    // Shows the rows the background check found (new ones marked, only new
    // ones shown), and only then lets each search remember them as seen.
    // False, with a word in the status bar, while a search runs: the news wait.
    bool show_saved_search_news();
    // New rows the background check found that the user has not seen yet.
    int saved_search_news_count() const;
    // The grant of the table's current row, rebuilt from its visible cells;
    // nothing when no row is current.
    std::optional<Json> _selected_grant() const;

    const Json& results() const { return m_results; }
    bool busy() const;

    // Read by the drafting flow.
    QString draft_type() const;
    QString funder_questions() const;
    bool auto_fetch_rfp() const;
    // The attached funder document's text; "" when none.
    const QString& funder_doc_text() const { return m_funder_doc_text; }

    // Drafting (search_tab_drafting.cpp): from a result row to a saved,
    // recorded draft, written from a template or by the model.
    void make_draft(bool use_ai);
    void _make_ai_draft(const Json& grant);
    void _set_ai_busy(bool busy);
    void _on_ai_done(const QString& text);
    void _on_ai_failed(const QString& message);
    void _preview_and_save_draft(const QString& text, const Json& grant, const DraftMeta& meta,
                                 const QString& draft_type);
    bool ai_draft_running() const;

    // The funder document that model drafts follow.
    void _attach_funder_doc();
    void _clear_funder_doc();
    void _attach_funder_url();
    void _on_rfp_url_done(const QString& text, const QString& detail);

    // Checks a draft file against the funder's requirements.
    void _compliance_check();

    // The small model actions on the selected result.
    void _explain_fit();
    void _on_explain_done(const QString& text);
    void _on_explain_failed(const QString& message);
    void _answer_question();
    void _on_answer_done(const QString& text);
    void _on_answer_failed(const QString& message);

    QLineEdit* search_input() const { return m_search_input; }
    QPlainTextEdit* activity_log() const { return m_log; }
    QProgressBar* progress_bar() const { return m_progress; }
    QTableWidget* results_table() const { return m_table; }

signals:
    void add_to_pipeline_requested(const mireldev::Json& grant);
    // The background check of the saved searches found `count` new rows the
    // user has not seen; 0 once they have all been seen.
    void saved_search_news(int count);

private:
    QWidget* build_search_group();
    QWidget* build_draft_group();
    void _update_row_buttons();
    void set_busy(bool busy);
    void update_progress();
    void recall_saved(int index);
    void open_portal();
    // The rows with Fit, Win and their reasons, ranked (rank_results) with
    // the profile and today's date.
    RankedResults scored_rows(const Json& rows, const QString& term, const QString& state) const;
    // Compares the rows of a saved search's run with what it showed before,
    // marks the new ones ("_new") and stores its seen list. -1 when the term
    // and state are not a saved search.
    int note_saved_run(Json& rows, const QString& term, const QString& state, QString* since = nullptr);
    void apply_new_filter();
    void run_next_saved_search();
    // Marks the new rows of a background run; the search's record waits in
    // m_bg_news while there is something new, so the news are not used up.
    void note_background_run(RankedResults& ranked, const QString& term, const QString& state);
    void forget_background_news(const QString& term, const QString& state);

    AppContext& m_ctx;
    WorkerRegistry& m_workers;
    Json m_results = Json::array();
    WorkerSlot m_worker;
    // The term and state of the search that is running.
    QString m_run_term;
    QString m_run_state;
    // The background check of the saved searches.
    WorkerSlot m_bg_worker;
    std::vector<std::pair<QString, QString>> m_bg_queue;
    // What the background check found and the user has not seen yet.
    struct BackgroundNews {
        QString term;
        QString state;
        Json record;           // the search's record as it will be once the rows are seen
        RankedResults ranked;  // the run's rows, the new ones marked
        int fresh = 0;
    };
    std::vector<BackgroundNews> m_bg_news;
    WorkerSlot m_ai_worker;
    WorkerSlot m_rfp_worker;
    WorkerSlot m_explain_worker;
    WorkerSlot m_answer_worker;
    bool m_ai_busy = false;
    bool m_explain_busy = false;
    // The title of the grant being explained, for the result's window title.
    QString m_explain_title;
    QString m_explain_record;  // the record line the answer ends with, or empty
    // The grant and type current when the model draft was asked for, so that
    // a later change of selection does not relabel the result.
    Json m_pending_grant = Json::object();
    QString m_pending_type;
    QString m_funder_doc_text;
    QString m_funder_doc_caption;

    QLineEdit* m_search_input = nullptr;
    QComboBox* m_state_combo = nullptr;
    QLineEdit* m_zip_input = nullptr;
    QPushButton* m_search_btn = nullptr;
    QComboBox* m_saved_combo = nullptr;
    QCheckBox* m_only_new_check = nullptr;
    QComboBox* m_draft_type_combo = nullptr;
    QLineEdit* m_funder_q_input = nullptr;
    QCheckBox* m_autofetch_check = nullptr;
    QLineEdit* m_match_doc_input = nullptr;
    QPushButton* m_attach_btn = nullptr;
    QPushButton* m_url_btn = nullptr;
    QPushButton* m_clear_btn = nullptr;
    QPushButton* m_answer_btn = nullptr;
    QPushButton* m_compliance_btn = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableWidget* m_table = nullptr;
    ColumnFitter* m_columns = nullptr;
    QPushButton* m_export_btn = nullptr;
    QPushButton* m_add_btn = nullptr;
    QPushButton* m_template_btn = nullptr;
    QPushButton* m_ai_btn = nullptr;
    QPushButton* m_explain_btn = nullptr;
    QPushButton* m_portal_btn = nullptr;
    QPlainTextEdit* m_log = nullptr;
};

}  // namespace mireldev::ui

#pragma once
// The program's services, made in main before the window and ending after
// it: the document and its one save path, the worker registry, the activity
// log, key sync with the credential store, backup and restore, the drafts
// record, the one-shot model text run and the deadline scan. The window is a
// frame around these; it holds no data of its own.
#include "core/pipeline/deadlines.h"
#include "ui/document/document.h"
#include "ui/services/activity_log.h"
#include "ui/services/worker_registry.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mireldev {
class Library;
}

namespace mireldev::ui {

class UserDialogs;

class Application final : public QObject {
    Q_OBJECT
public:
    // Loads the document from its file; a provider key found there in clear
    // text moves to the credential store now, so the next save leaves it out.
    explicit Application(QObject* parent = nullptr);
    ~Application() override;

    Document& document() { return m_doc; }
    const Document& document() const { return m_doc; }
    WorkerRegistry& workers() { return m_workers; }
    ActivityLog& activity_log() { return m_log; }

    // True when provider keys are remembered after this run.
    bool keys_remembered() const;
    // Takes the keys from the credential store just installed: the provider
    // keys the document left empty are read from it, and a clear-text key
    // found in the file moves to it.
    void attach_key_store();
    // Hands the credential store every key of the document that changed
    // since it was last stored; false when the store refused one.
    bool store_changed_keys();

    // Writes a copy of the document where the user says; says how it went.
    void backup_data(UserDialogs& dialogs);
    // Replaces the document with a backup the user picks, after asking;
    // true when it was replaced (the document announces it as a whole).
    bool restore_data(UserDialogs& dialogs);

    // The passage library beside the document, opened on its first need;
    // null when no library can be opened. A damaged file is kept aside and
    // a new library started: `take_library_notice` then says so, once.
    Library* library();
    QString take_library_notice();

    // Appends a draft to the document's `drafts` list, dated now.
    void record_draft(const QString& title, const QString& funder, const QString& type_label, const QString& path);

    // Overdue and due-soon pipeline entries as of `today`.
    DeadlineScan upcoming_and_overdue(std::chrono::year_month_day today) const;

    // One model request off the interface thread; `done` gets the text,
    // `failed` the message. False, and nothing starts, while one runs.
    bool run_ai_text(const QString& system, const QString& prompt, int max_tokens, const QString& log_label,
                     std::function<void(const QString&)> done, std::function<void(const QString&)> failed);
    bool ai_text_busy() const { return m_ai_text.busy(); }

    // The ordered end of a session, once: results are muted and every worker
    // is cancelled (waiting up to `wait`), then `flush_edits` commits what
    // the window still holds, then changed keys are stored from a copy of
    // their pairs, then the document is written. Nothing a worker reports
    // after the first step reaches the program.
    void shut_down(std::chrono::milliseconds wait, const std::function<void()>& flush_edits = {});
    bool shut() const { return m_shut; }

private:
    Document m_doc;
    WorkerRegistry m_workers;
    ActivityLog m_log;
    WorkerSlot m_ai_text;
    std::unique_ptr<Library> m_library;
    QString m_library_notice;
    bool m_shut = false;
};

}  // namespace mireldev::ui

/*
 * Carries out the services behind the window on one document, one worker registry and one log.
 * Construction loads the document; after that the passage library is opened when first asked for,
 * backups are written and read back, and model text requests run one at a time. Backup and restore
 * deal with two files side by side, the document's JSON and the library's database. shut_down ends
 * the session in a fixed order, with the document's final write last.
 */
#include "ui/application.h"

#include "core/library/library.h"
#include "core/platform/platform.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "ui/services/user_dialogs.h"
#include "ui/text_conv.h"
#include "workers/model_workers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace mireldev::ui {

Application::Application(QObject* parent) : QObject(parent), m_doc(load_config()) {
    // The qualified name reaches the free storage function, which the member of the same name
    // would otherwise hide.
    if (keys_pending(m_doc.data())) mireldev::store_changed_keys(m_doc.data());
}

Application::~Application() = default;

Library* Application::library() {
    if (!m_library) {
        std::string notice;
        try {
            // A failed open leaves m_library null, so the next call tries again; after a success
            // every call returns the same object, which the Application owns.
            m_library = Library::open(LIBRARY_PATH(), &notice);
        } catch (const std::exception& e) {
            m_log.append(QString("Library: ") + e.what());
            return nullptr;
        }
        if (!notice.empty()) {
            m_library_notice = qs(notice);
            m_log.append(m_library_notice);
        }
    }
    return m_library.get();
}

QString Application::take_library_notice() { return std::exchange(m_library_notice, QString()); }

namespace {
// The library's copy beside a backup: NAME.library.sqlite3 for NAME.json.
QString library_backup_path(const QString& backup_path) {
    const QFileInfo info(backup_path);
    // completeBaseName drops only the last suffix: "a.v2.json" gives "a.v2.library.sqlite3".
    // Backup and restore both get the name from here, so a backup that is renamed needs its
    // library copy renamed alike to be found.
    return info.dir().filePath(info.completeBaseName() + ".library.sqlite3");
}
}  // namespace

bool Application::keys_remembered() const { return secret_store().persistent(); }

void Application::attach_key_store() {
    m_doc.fill_keys_from_store();
    if (keys_pending(m_doc.data())) store_changed_keys();
}

bool Application::store_changed_keys() {
    // storage copies the (provider, key) pairs before its first write: a
    // store call may run a nested event loop.
    return mireldev::store_changed_keys(m_doc.data());
}

void Application::backup_data(UserDialogs& dialogs) {
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmm");
    const QString proposed = QDir::home().filePath("grant_backup_" + stamp + ".json");
    const QString path = dialogs.save_file("Backup data", proposed, "JSON (*.json)");
    if (path.isEmpty()) return;
    std::string error;
    if (!platform::atomic_write(_fs_path(path), serialise_document(m_doc.data()), error)) {
        dialogs.critical("Backup failed", qs(error));
        return;
    }
    // The library goes beside it by SQLite's online backup, never as a copy
    // of a live file; none is written when there is no library yet.
    if (m_library || QFileInfo::exists(qs_path(LIBRARY_PATH()))) {
        // library() opens the file if nothing has needed it yet in this session. The JSON is
        // already written at this point and stays there when the library copy fails.
        Library* lib = library();
        if (!lib || !lib->backup_to(_fs_path(library_backup_path(path)), error)) {
            dialogs.critical("Backup failed", "The library could not be copied: " + qs(error));
            return;
        }
    }
    dialogs.information("Backup complete", "Saved all data (profile, pipeline, drafts, saved searches) to:\n" + path);
}

bool Application::restore_data(UserDialogs& dialogs) {
    const QString path = dialogs.open_file("Restore from backup", QDir::homePath(), "JSON (*.json)");
    if (path.isEmpty()) return false;
    if (!dialogs.question("Confirm restore",
                          "This replaces your current profile, pipeline, drafts and saved searches with the "
                          "backup's contents. Continue?")) {
        return false;
    }
    std::string text;
    std::string error;
    // Reading, parsing and the shape check come before any change, so a failure in one of them
    // leaves both the document and the library as they were.
    if (!read_file(_fs_path(path), text, error)) {
        dialogs.critical("Restore failed", qs(error));
        return false;
    }
    auto parsed = parse_document(text, error);
    if (!parsed) {
        dialogs.critical("Restore failed", qs(error));
        return false;
    }
    // Text can be valid JSON and still be a list or a number, which cannot serve as the document.
    if (!parsed->is_object()) {
        dialogs.critical("Restore failed", "Not a valid backup file.");
        return false;
    }
    const QString library_copy = library_backup_path(path);
    if (QFileInfo::exists(library_copy)) {
        // The library goes before the document because this step can still fail, and the return
        // below then leaves the document unreplaced. A backup with no library copy beside it
        // leaves the present library in place.
        Library* lib = library();
        if (!lib || !lib->restore_from(_fs_path(library_copy), error)) {
            dialogs.critical("Restore failed", "The library could not be restored: " + qs(error));
            return false;
        }
    }
    // Empty keys are filled in before replace, so the document is announced with them already
    // there. Keys that came with the backup are handed to the store before flush, so that the
    // write can leave them out.
    fill_keys_from_store(*parsed);
    m_doc.replace(std::move(*parsed));
    store_changed_keys();
    m_doc.flush();
    return true;
}

void Application::record_draft(const QString& title, const QString& funder, const QString& type_label,
                               const QString& path) {
    m_doc.add_record(Section::drafts,
                     Json{{"Date", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm").toStdString()},
                          {"Type", type_label.toStdString()},
                          {"Title", title.toStdString()},
                          {"Funder", funder.toStdString()},
                          {"Path", path.toStdString()}});
}

DeadlineScan Application::upcoming_and_overdue(std::chrono::year_month_day today) const {
    return mireldev::upcoming_and_overdue(m_doc.records(Section::pipeline), today);
}

bool Application::run_ai_text(const QString& system, const QString& prompt, int max_tokens, const QString& log_label,
                              std::function<void(const QString&)> done, std::function<void(const QString&)> failed) {
    // A refused request calls neither callback, so the caller has to act on the false itself.
    if (m_ai_text.busy()) return false;
    m_workers.start<workers::AITextWorker>(
        &m_ai_text, m_doc.service_hosts(),
        {[this](const QString& line) { m_log.append(line); }, std::move(done), std::move(failed)}, m_doc.llm(), system,
        prompt, max_tokens, log_label);
    return true;
}

void Application::shut_down(std::chrono::milliseconds wait, const std::function<void()>& flush_edits) {
    if (m_shut) return;
    // Set before the work starts, so that a second call, for instance from a nested event loop
    // further down, returns at once.
    m_shut = true;
    // Muted first: the key-store writes below run nested event loops, and a
    // result delivered in one of them could open a dialog mid-close.
    m_workers.shutdown(wait);
    // An edit committed here may be a provider key, so the check for pending keys comes after it,
    // and the flush comes last to write the result of both.
    if (flush_edits) flush_edits();
    if (keys_pending(m_doc.data())) store_changed_keys();
    m_doc.flush();
}

}  // namespace mireldev::ui

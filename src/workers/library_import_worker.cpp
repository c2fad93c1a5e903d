/*
 * Opens the passage library on the worker thread and feeds it the chosen files, turning the
 * importer's callback into progress signals and its outcome into one JSON object. The importer
 * shares the cancel flag, so a request from another thread can reach it while run() is busy.
 */
#include "workers/library_import_worker.h"

#include "core/library/library.h"
#include "core/util/utf8.h"

namespace mireldev::workers {

namespace {
std::filesystem::path to_path(const QString& text) { return path_from_utf8(text.toStdString()); }
}  // namespace

// The unnamed JSON argument is ignored; nothing in this import uses it.
LibraryImportWorker::LibraryImportWorker(QString library_path, QStringList files, const Json&,
                                         std::shared_ptr<std::atomic_bool> cancel, QObject* parent)
    : QThread(parent),
      m_library_path(std::move(library_path)),
      m_files(std::move(files)),
      m_cancel(std::move(cancel)) {}

void LibraryImportWorker::run() {
    try {
        auto library = Library::open(to_path(m_library_path));
        std::vector<std::filesystem::path> files;
        for (const QString& f : m_files) files.push_back(to_path(f));
        const auto outcome = import_files(
            *library, files,
            [this](std::size_t done, std::size_t total, const std::string& name) {
                emit progress(static_cast<int>(done), static_cast<int>(total), QString::fromStdString(name));
            },
            m_cancel);
        // Skipped lines go into the result and, once the import has returned, out as log lines
        // too.
        Json skipped = Json::array();
        for (const auto& line : outcome.skipped) {
            skipped.push_back(line);
            emit log(QString::fromStdString(line));
        }
        // Cancelling shows as a flag in the result, not as a failure.
        emit finished_ok(Json{{"files", outcome.files_done},
                              {"passages", outcome.passages_added},
                              {"skipped", skipped},
                              {"cancelled", outcome.cancelled}});
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    }
}

}  // namespace mireldev::workers

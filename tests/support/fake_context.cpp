/*
 * Stands in for the application window by keeping requests in lists a test can inspect, while
 * document saves still go through save_config. Status texts and AI requests are only recorded,
 * whereas drafts become records in the document.
 */
#include "fake_context.h"

#include "core/storage/secret_store.h"
#include "core/storage/storage.h"

#include <QDateTime>
#include <chrono>

namespace testsupport {

using mireldev::Json;

namespace {
Json with_profile(Json doc) {
    // A null or array start becomes an empty object, since the key lookup and assignment below
    // need one. A profile already present is kept, even an empty one.
    if (!doc.is_object()) doc = Json::object();
    if (!doc.contains("profile")) doc["profile"] = uitest::sample_profile();
    return doc;
}
}  // namespace

FakeContext::FakeContext(Json start)
    : m_document(with_profile(std::move(start)), [this](const Json& doc) {
          // Counted before the write, so a failed save counts too, and on_save runs while the file
          // still has its earlier content.
          ++saves;
          if (on_save) on_save();
          return mireldev::save_config(doc);
      }) {
    QObject::connect(&m_document, &mireldev::ui::Document::save_failed, &m_document,
                     [this](const QString& message) { show_status(message); });
}

// Workers still running end here, before the tab they report to is gone.
FakeContext::~FakeContext() { m_workers.shutdown(std::chrono::milliseconds(1500)); }

void FakeContext::show_status(const QString& text, int) { status_messages << text; }

bool FakeContext::keys_remembered() const { return mireldev::secret_store().persistent(); }

void FakeContext::record_draft(const QString& title, const QString& funder, const QString& type_label,
                               const QString& path) {
    m_document.add_record(mireldev::Section::drafts,
                          Json{{"Date", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm").toStdString()},
                               {"Type", type_label.toStdString()},
                               {"Title", title.toStdString()},
                               {"Funder", funder.toStdString()},
                               {"Path", path.toStdString()}});
}

void FakeContext::run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens,
                              const QString& log_label) {
    // Braces fill AiTextRequest in its declared order, so log_label comes before max_tokens,
    // unlike in the parameter list.
    ai_text_requests.push_back({system, prompt, title, log_label, max_tokens});
}

}  // namespace testsupport

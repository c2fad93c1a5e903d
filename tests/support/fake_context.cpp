/*
 * Answers a tab's questions from fields the test sets and turns its requests into records. Saving
 * works on the in-memory document: record_draft() appends to it and then goes through save(), so
 * the counter, the hook and the file write act just as when the tab saves. run_ai_text() stores
 * the request and calls no model.
 */
#include "fake_context.h"

#include "core/storage/secret_store.h"
#include "core/storage/storage.h"

#include <QDateTime>
#include <chrono>

namespace testsupport {

using mireldev::Json;

FakeContext::FakeContext(Json start) : doc(std::move(start)) {}

// Workers still running end here, before the tab they report to is gone.
FakeContext::~FakeContext() { m_workers.shutdown(std::chrono::milliseconds(1500)); }

// The count rises and the hook runs before the write, so what on_save changes in doc still reaches
// the file, and a failed write is counted too.
bool FakeContext::save() {
    ++saves;
    if (on_save) on_save();
    return mireldev::save_config(doc);
}

void FakeContext::show_status(const QString& text, int) { status_messages << text; }

bool FakeContext::keys_remembered() const { return mireldev::secret_store().persistent(); }

bool FakeContext::ai_needs_key() const {
    return mireldev::provider_spec(llm_settings.provider).needs_key && llm_settings.api_key.empty();
}

Json FakeContext::service_hosts() const { return mireldev::json_object(doc, "service_hosts"); }

void FakeContext::record_draft(const QString& title, const QString& funder, const QString& type_label,
                               const QString& path) {
    Json& drafts = doc["drafts"];
    // A missing entry is null here, because operator[] creates it. Anything but an array is
    // replaced, since push_back() would throw on a string, for instance.
    if (!drafts.is_array()) drafts = Json::array();
    drafts.push_back({{"Date", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm").toStdString()},
                      {"Type", type_label.toStdString()},
                      {"Title", title.toStdString()},
                      {"Funder", funder.toStdString()},
                      {"Path", path.toStdString()}});
    save();
}

void FakeContext::run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens,
                              const QString& log_label) {
    ai_text_requests.push_back({system, prompt, title, log_label, max_tokens});
}

}  // namespace testsupport

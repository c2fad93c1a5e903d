#pragma once
// The one data document and the only operations that change it. Readers get
// a const view; every change goes through an operation below, and each
// operation announces exactly one ChangeEvent through changed(). The stored
// form is the document itself, key order and unknown keys included: the
// operations touch only the keys they name.
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mireldev {

// What a change touched. The record lists are the document's lists of the
// same name; `preferences` are the small top-level flags and dates (dark,
// onboarded, skip_update, ...); `whole` is a restore.
enum class Section {
    pipeline,
    drafts,
    funders,
    obligations,
    saved_searches,
    capital,
    profile,
    providers,
    preferences,
    // A list no page of the window shows (set_list with another key).
    other,
    whole,
};

// The document key of a record list ("pipeline", "funders", ...); "" for a
// section that is not a list.
std::string_view section_key(Section section);
// The record list stored under `key`; Section::other for any other key.
Section section_of_key(std::string_view key);

struct ChangeEvent {
    Section section;
    // Whoever made the change, when it said so (DocumentModel::Origin); the
    // window does not hand a page back its own change.
    const void* origin = nullptr;
    // One keystroke of many (a capital lever typed): the write may wait.
    bool typing = false;
    // Only provider keys changed, which the file never holds: nothing to write.
    bool keys_only = false;
};

class DocumentModel {
public:
    explicit DocumentModel(Json doc = Json::object());
    virtual ~DocumentModel() = default;
    DocumentModel(const DocumentModel&) = delete;
    DocumentModel& operator=(const DocumentModel&) = delete;

    // The whole document, read-only. It keeps keys in insertion order, so any
    // operation may move its values: read, copy what you keep, and hold no
    // reference across an operation or the event loop.
    const Json& data() const { return m_doc; }
    // The record list of `section`; an empty array when absent or not a list.
    const Json& records(Section section) const;
    // A top-level value, or null.
    const Json& value(std::string_view key) const;

    // Record lists (pipeline, drafts, funders, obligations, saved_searches).
    // Indices out of range change nothing and return false.
    std::size_t add_record(Section list, Json record);
    bool update_record(Section list, std::size_t index, Json record);
    bool set_field(Section list, std::size_t index, const std::string& key, Json value);
    bool remove_record(Section list, std::size_t index);
    void set_records(Section list, Json records);
    // The list stored under `key`, whichever it is.
    const Json& list(std::string_view key) const;
    void set_list(std::string_view key, Json records);

    void set_profile(const OrgProfile& profile);
    // The chosen provider and every provider's settings (id -> ProviderSettings
    // record), with the legacy top-level key and model kept as they were written.
    void set_ai_settings(const std::string& active, const Json& provider_store);
    void set_capital(Json capital);
    // The same for a lever being typed, one keystroke at a time.
    void edit_capital(Json capital);
    // A top-level preference (dark, onboarded, skip_update, ...).
    void set_value(const std::string& key, Json value);
    // Puts `doc` (an object) in place of the whole document: a restore.
    void replace(Json doc);
    // Fills empty provider keys from the credential store (storage.h).
    void fill_keys_from_store();

    OrgProfile profile() const;
    LlmSettings llm() const;
    // True when the chosen provider needs a key and none is entered.
    bool ai_needs_key() const;
    Json service_hosts() const;

    // Changes made while one lives name `who` as their origin.
    class Origin {
    public:
        Origin(DocumentModel& doc, const void* who) : m_doc(doc), m_was(doc.m_origin) { doc.m_origin = who; }
        ~Origin() { m_doc.m_origin = m_was; }
        Origin(const Origin&) = delete;
        Origin& operator=(const Origin&) = delete;

    private:
        DocumentModel& m_doc;
        const void* m_was;
    };

protected:
    // Called once after every operation, with the document already changed.
    virtual void changed(const ChangeEvent& /*event*/) {}

private:
    Json& list_of(Section list);
    void announce(Section section, bool typing = false, bool keys_only = false);

    Json m_doc;
    const void* m_origin = nullptr;
};

}  // namespace mireldev

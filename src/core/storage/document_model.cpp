/*
 * Keeps the application's JSON document in m_doc and funnels edits through methods that first
 * change it and then call announce(). That call joins the section with the current m_origin in a
 * ChangeEvent and hands it to the virtual changed(), so a subclass sees the finished state. Record
 * edits test the index through the const records() and only then take the writable list from
 * list_of(). Readers fall back to shared static values when a key is absent.
 */
#include "core/storage/document_model.h"

#include "core/storage/storage.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace mireldev {

std::string_view section_key(Section section) {
    switch (section) {
        case Section::pipeline: return "pipeline";
        case Section::drafts: return "drafts";
        case Section::funders: return "funders";
        case Section::obligations: return "obligations";
        case Section::saved_searches: return "saved_searches";
        default: return "";
    }
}

// Searches through section_key so that the two mappings cannot disagree. A new list section needs
// both a case in that switch and a place in this loop, or its changes through set_list are
// announced as Section::other.
Section section_of_key(std::string_view key) {
    for (Section s :
         {Section::pipeline, Section::drafts, Section::funders, Section::obligations, Section::saved_searches}) {
        if (section_key(s) == key) return s;
    }
    return Section::other;
}

// m_doc has to be an object from the start, because the string-key writes below would throw on an
// array or a plain value. Nothing is announced here.
DocumentModel::DocumentModel(Json doc) : m_doc(doc.is_object() ? std::move(doc) : Json::object()) {}

const Json& DocumentModel::records(Section section) const { return list(section_key(section)); }

const Json& DocumentModel::list(std::string_view key) const {
    static const Json empty = Json::array();
    if (key.empty()) return empty;
    const auto it = m_doc.find(key);
    return it != m_doc.end() && it->is_array() ? *it : empty;
}

void DocumentModel::set_list(std::string_view key, Json records) {
    m_doc[std::string(key)] = records.is_array() ? std::move(records) : Json::array();
    announce(section_of_key(key));
}

const Json& DocumentModel::value(std::string_view key) const {
    static const Json none;
    const auto it = m_doc.find(key);
    return it != m_doc.end() ? *it : none;
}

// Indexing creates a missing key as null, which then becomes an empty array; a stored value of
// another kind is dropped the same way. Pass only one of the five list sections, as the others
// have no list key.
Json& DocumentModel::list_of(Section list) {
    Json& slot = m_doc[std::string(section_key(list))];
    if (!slot.is_array()) slot = Json::array();
    return slot;
}

void DocumentModel::announce(Section section, bool typing, bool keys_only) {
    changed(ChangeEvent{section, m_origin, typing, keys_only});
}

std::size_t DocumentModel::add_record(Section list, Json record) {
    Json& records = list_of(list);
    records.push_back(std::move(record));
    // The index is taken before announcing, since a changed() handler may itself edit the list.
    const std::size_t index = records.size() - 1;
    announce(list);
    return index;
}

bool DocumentModel::update_record(Section list, std::size_t index, Json record) {
    // Testing through records() means a refused call does not create the list as list_of() would.
    if (index >= records(list).size()) return false;
    list_of(list)[index] = std::move(record);
    announce(list);
    return true;
}

bool DocumentModel::set_field(Section list, std::size_t index, const std::string& key, Json value) {
    if (index >= records(list).size()) return false;
    Json& record = list_of(list)[index];
    // A record that is not an object is discarded for an empty one, because setting a named field
    // on it would throw.
    if (!record.is_object()) record = Json::object();
    record[key] = std::move(value);
    announce(list);
    return true;
}

bool DocumentModel::remove_record(Section list, std::size_t index) {
    if (index >= records(list).size()) return false;
    Json& records = list_of(list);
    // Later records move down by one: after removing index 1 of three, the old index 2 is index 1.
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    announce(list);
    return true;
}

void DocumentModel::set_records(Section list, Json records) {
    m_doc[std::string(section_key(list))] = records.is_array() ? std::move(records) : Json::array();
    announce(list);
}

void DocumentModel::set_profile(const OrgProfile& profile) {
    m_doc["profile"] = profile;
    announce(Section::profile);
}

void DocumentModel::set_ai_settings(const std::string& active, const Json& provider_store) {
    // This write may insert a key and move the document's values, so provider_store must not be a
    // reference into this document.
    m_doc["provider"] = active.empty() ? std::string(DEFAULT_PROVIDER) : active;
    m_doc["providers"] = provider_store;
    // Older versions read the Anthropic key and model from the top level.
    if (provider_store.contains("anthropic")) {
        m_doc["api_key"] = json_text(provider_store["anthropic"], "api_key");
        m_doc["model"] = json_text(provider_store["anthropic"], "model");
    } else {
        // Overwriting the old values matters: for_each_key in storage.cpp takes a non-empty
        // top-level key for Anthropic's when that provider has no key field of its own.
        m_doc["api_key"] = "";
        m_doc["model"] = std::string(DEFAULT_MODEL);
    }
    announce(Section::providers);
}

void DocumentModel::set_capital(Json capital) {
    m_doc["capital"] = std::move(capital);
    announce(Section::capital);
}

void DocumentModel::edit_capital(Json capital) {
    m_doc["capital"] = std::move(capital);
    announce(Section::capital, true);
}

void DocumentModel::set_value(const std::string& key, Json value) {
    m_doc[key] = std::move(value);
    announce(Section::preferences);
}

void DocumentModel::replace(Json doc) {
    m_doc = doc.is_object() ? std::move(doc) : Json::object();
    announce(Section::whole);
}

void DocumentModel::fill_keys_from_store() {
    // The qualifier is required: the bare name would find this member function, which takes no
    // arguments.
    mireldev::fill_keys_from_store(m_doc);
    announce(Section::providers, false, true);
}

OrgProfile DocumentModel::profile() const {
    // As the Settings fields show it: texts trimmed, the amount whole dollars
    // (a number written as text counts), its text made from the number.
    OrgProfile p = profile_from_document(m_doc);
    for (std::string* text : {&p.org, &p.ein, &p.location, &p.contact, &p.mission, &p.program, &p.years_serving,
                              &p.annual_budget, &p.impact_stats, &p.background}) {
        *text = trim(*text);
    }
    const Json& stored = json_object(m_doc, "profile");
    const auto it = stored.find("amount_value");
    if (it != stored.end() && it->is_string()) {
        try {
            const double v = std::stod(it->get<std::string>());
            // Clamping comes before the cast because converting an out-of-range double to an
            // integer is undefined. "25000.9" gives 25000, "-5" gives 0 and "1e12" gives
            // 100000000; text that std::stod rejects leaves the amount as profile_from_document
            // read it.
            if (std::isfinite(v)) p.amount_value = static_cast<std::int64_t>(std::clamp(v, 0.0, 100000000.0));
        } catch (const std::exception&) {
        }
    }
    p.amount = amount_text(p.amount_value);
    return p;
}

LlmSettings DocumentModel::llm() const { return llm_from_document(m_doc); }

bool DocumentModel::ai_needs_key() const {
    const LlmSettings settings = llm();
    return provider_spec(settings.provider).needs_key && settings.api_key.empty();
}

Json DocumentModel::service_hosts() const { return json_object(m_doc, "service_hosts"); }

}  // namespace mireldev

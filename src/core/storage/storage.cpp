/*
 * Loads and saves the JSON document on disk and moves provider keys between it and the secret
 * store. Loading clears stale temporary files, reads and parses the text, then fills empty keys
 * from the store and notes what the store gave. Saving prints the document with its keys blanked
 * and writes it atomically, without touching the store. A new key therefore lasts only if
 * store_changed_keys also runs; it compares the keys in the document with the noted values to find
 * what to write or remove.
 */
#include "core/storage/storage.h"

#include "core/platform/platform.h"
#include "core/storage/secret_store.h"
#include "core/util/utf8.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace mireldev {

namespace {
// The id under which the legacy top-level `api_key` is read from and filed in the secret store.
constexpr const char* kLegacyKeyOwner = "anthropic";

void preserve_unreadable(const fs::path& path) {
    const std::tm tm = platform::local_time(std::time(nullptr));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    fs::path base = path;
    base += std::string(".unreadable-") + stamp;
    std::error_code ec;
    fs::path target = base;
    // Two failures within the same second would share a name, so the second copy gets "-2", the
    // third "-3", up to "-999".
    for (int n = 2; fs::exists(target, ec) && n < 1000; ++n) {
        target = base;
        target += "-" + std::to_string(n);
    }
    // Best effort: an existing target is left alone and an error is ignored, so loading goes on
    // either way.
    fs::copy_file(path, target, fs::copy_options::skip_existing, ec);
}

// A save killed between writing its temporary file and the rename leaves
// that file behind; nothing else would ever remove it. One younger than a
// minute may belong to a save running right now in another instance.
void remove_stale_temporaries(const fs::path& file) {
    // The prefix includes the document's own file name, so temporaries of other files in the
    // folder are not matched.
    const fs::path::string_type prefix = file.filename().native() + fs::path(platform::ATOMIC_TEMP_INFIX).native();
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    std::error_code ec;
    // A bare file name has an empty parent path, which cannot be opened as a directory, hence ".".
    // If opening fails, ec is set and the loop does not run.
    fs::directory_iterator it(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Errors on a single entry have their own code; sharing ec would end the whole scan at the
        // first entry that cannot be examined.
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || !it->path().filename().native().starts_with(prefix)) continue;
        const auto written = it->last_write_time(entry_ec);
        // The error test must stay: on failure last_write_time returns the earliest possible time,
        // which would pass as older than the cutoff and delete the file.
        if (!entry_ec && written < cutoff) fs::remove(it->path(), entry_ec);
    }
}

// An empty string counts too. That is how for_each_key comes to report a cleared key, which
// store_changed_keys then removes from the store.
bool is_secret_field(const Json& entry) {
    auto it = entry.find("api_key");
    return it != entry.end() && it->is_string();
}
}  // namespace

fs::path CONFIG_DIR() { return platform::home_dir() / ".corvell_grant_finder"; }

fs::path CONFIG_PATH() { return CONFIG_DIR() / "config.json"; }

bool read_file(const fs::path& path, std::string& out, std::string& error) {
    // Binary mode keeps the size from tellg equal to the bytes read. With line-ending translation
    // the read could come up short and be reported as a failure.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        error = fs::exists(path, ec) ? "Permission denied or unreadable: " + utf8_path(path)
                                     : "No such file or directory: " + utf8_path(path);
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    out.assign(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0 && !in.read(out.data(), static_cast<std::streamsize>(size))) {
        error = "Could not read " + utf8_path(path);
        return false;
    }
    return true;
}

std::optional<Json> parse_document(const std::string& text, std::string& error) {
    if (!utf8_valid(text)) {
        error = "'utf-8' codec can't decode the file: invalid UTF-8";
        return std::nullopt;
    }
    JsonRead read = read_json(text);
    if (!read.ok()) {
        error = std::move(read.error);
        return std::nullopt;
    }
    return std::optional<Json>(std::move(read.value));
}

void fill_keys_from_store(ConfigDocument& doc) {
    if (!doc.is_object()) return;
    SecretStore& store = secret_store();
    const auto take = [&store](const std::string& id) {
        std::string secret = store.read(id).value_or("");
        // Noted even when the store had nothing, so that an empty key in the document matches ""
        // and is not seen as a change later.
        store.note_stored(id, secret);
        return secret;
    };
    auto providers = doc.find("providers");
    if (providers != doc.end() && providers->is_object()) {
        for (auto& [id, entry] : providers->items()) {
            if (!entry.is_object()) continue;
            auto key = entry.find("api_key");
            const bool empty = key == entry.end() || (key->is_string() && key->get<std::string>().empty());
            // A key already in the document wins and the store is not asked. Its last stored value
            // is then not noted here, so a clear-text key found in the file shows up as pending
            // unless it was noted earlier. A value that is not a string is left alone as well.
            if (!empty) continue;
            if (std::string secret = take(id); !secret.empty()) entry["api_key"] = secret;
        }
    }
    auto legacy = doc.find("api_key");
    if (legacy != doc.end() && legacy->is_string() && legacy->get<std::string>().empty()) {
        if (std::string secret = take(kLegacyKeyOwner); !secret.empty()) *legacy = secret;
    }
}

namespace {
// Calls `each(id, key)` for every provider key of `doc` that speaks for
// itself: each provider entry's `api_key`, and the legacy top-level field
// when no `anthropic` entry exists (otherwise it only mirrors that entry).
template <typename Each>
void for_each_key(const ConfigDocument& doc, Each each) {
    if (!doc.is_object()) return;
    bool anthropic_in_providers = false;
    auto providers = doc.find("providers");
    if (providers != doc.end() && providers->is_object()) {
        for (const auto& [id, entry] : providers->items()) {
            if (!entry.is_object() || !is_secret_field(entry)) continue;
            // Set only for an entry with a text key field. An `anthropic` entry without one leaves
            // the legacy key to speak for that provider.
            if (id == kLegacyKeyOwner) anthropic_in_providers = true;
            each(std::string(id), json_text(entry, "api_key"));
        }
    }
    auto legacy = doc.find("api_key");
    if (anthropic_in_providers || legacy == doc.end() || !legacy->is_string()) return;
    const std::string key = legacy->get<std::string>();
    // An empty legacy key is passed over, so it never causes a removal; an empty key in a provider
    // entry does get passed on.
    if (!key.empty()) each(std::string(kLegacyKeyOwner), key);
}
}  // namespace

bool keys_pending(const ConfigDocument& doc) {
    const SecretStore& store = secret_store();
    bool pending = false;
    for_each_key(doc, [&](const std::string& id, const std::string& key) {
        // Must stay the same test as in store_changed_keys. An id with no noted value compares
        // unequal to any key, even an empty one, and so counts as pending.
        if (store.last_stored(id) != key) pending = true;
    });
    return pending;
}

bool store_changed_keys(const ConfigDocument& doc) {
    SecretStore& store = secret_store();
    // The pairs are copied before the first write: a store call may run a
    // nested event loop, and whatever runs in it may change the document.
    std::vector<std::pair<std::string, std::string>> changed;
    for_each_key(doc, [&](const std::string& id, const std::string& key) {
        if (store.last_stored(id) != key) changed.emplace_back(id, key);
    });
    bool ok = true;
    for (const auto& [id, key] : changed) {
        if (key.empty()) {
            store.remove(id);
            store.note_stored(id, "");
        } else if (store.write(id, key)) {
            store.note_stored(id, key);
        } else {
            // A refused key is not noted, so keys_pending stays true and the next call tries it
            // again. The remaining keys are still handled: with two changed keys and the first
            // refused, the second is stored and the result is false.
            ok = false;
        }
    }
    return ok;
}

std::string serialise_document(const ConfigDocument& doc) {
    if (!doc.is_object()) return dump_document(Json::object());
    // Only the small parts that hold keys are copied; the rest (a pipeline of
    // megabytes) is printed from the document itself. Keys reach the
    // credential store elsewhere, only when they change.
    std::optional<Json> providers_out;
    auto providers = doc.find("providers");
    if (providers != doc.end() && providers->is_object()) {
        providers_out = *providers;
        for (auto& [id, entry] : providers_out->items()) {
            if (!entry.is_object() || !is_secret_field(entry)) continue;
            entry["api_key"] = "";
        }
    }
    std::optional<Json> legacy_out;
    auto legacy = doc.find("api_key");
    if (legacy != doc.end() && legacy->is_string()) legacy_out = "";
    // An empty object would come out of the loop below as two braces with a blank line between
    // them, unlike dump_document's own text.
    if (doc.empty()) return dump_document(doc);
    // The same text dump_document(doc) gives, one top-level member at a time:
    // a member printed alone is indented one level deeper. Printed JSON holds
    // no raw line break inside a string, so every line break is a layout one.
    std::string out = "{\n";
    bool first = true;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const Json* value = &it.value();
        if (it.key() == "providers" && providers_out) value = &*providers_out;
        if (it.key() == "api_key" && legacy_out) value = &*legacy_out;
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        // Invalid UTF-8 in a key is replaced, where the default handler would throw and make the
        // save fail.
        out += Json(it.key()).dump(-1, ' ', true, Json::error_handler_t::replace);
        out += ": ";
        const std::string member = dump_document(*value);
        std::size_t from = 0;
        // Copies up to and including each line break, then adds two spaces. For a small nested
        // object, a field indented by 2 moves to 4 and the closing brace moves from 0 to 2; the
        // first line follows the key and needs no shift.
        for (auto nl = member.find('\n'); nl != std::string::npos; nl = member.find('\n', from)) {
            out.append(member, from, nl + 1 - from);
            out += "  ";
            from = nl + 1;
        }
        out.append(member, from);
    }
    out += "\n}";
    return out;
}

ConfigDocument load_config(const std::optional<fs::path>& path) {
    const fs::path file = path.value_or(CONFIG_PATH());
    remove_stale_temporaries(file);
    std::error_code ec;
    if (!fs::exists(file, ec)) return Json::object();
    std::string text;
    std::string error;
    if (!read_file(file, text, error)) return Json::object();
    auto parsed = parse_document(text, error);
    // Valid JSON that is not an object, such as a bare array, is also copied aside, because the
    // caller gets an empty object whose next save would replace the file.
    if (!parsed || !parsed->is_object()) {
        preserve_unreadable(file);
        return Json::object();
    }
    fill_keys_from_store(*parsed);
    return std::move(*parsed);
}

bool save_config(const ConfigDocument& doc, const std::optional<fs::path>& path) {
    try {
        const fs::path file = path.value_or(CONFIG_PATH());
        std::error_code ec;
        if (file.has_parent_path()) {
            fs::create_directories(file.parent_path(), ec);
            // The error code decides, not the return value: create_directories also returns false
            // when the folder already exists.
            if (ec) return false;
        }
        // The text is complete before the file is touched, so an exception while printing leaves
        // the previous file as it was.
        const std::string text = serialise_document(doc);
        std::string error;
        return platform::atomic_write(file, text, error);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace mireldev

#pragma once
// The one data document: folder, load and save.
#include "core/util/json.h"

#include <filesystem>
#include <optional>

namespace mireldev {

using ConfigDocument = Json;

// `.corvell_grant_finder` in the user's home folder (read at each call, so a
// changed HOME takes effect).
std::filesystem::path CONFIG_DIR();
// `config.json` inside CONFIG_DIR().
std::filesystem::path CONFIG_PATH();

// Reads the document. Never throws: a missing, unreadable, malformed or
// non-object file gives an empty object. A file that exists but cannot be
// parsed is first copied aside as `config.json.unreadable-YYYYMMDD-HHMMSS`
// so that the next save does not destroy it. Empty `api_key` fields are
// filled from the secret store.
ConfigDocument load_config(const std::optional<std::filesystem::path>& path = std::nullopt);

// Writes the whole document in one step (temporary file, flush, rename),
// creating missing folders. Provider keys stand in the file as "". A file
// write and nothing else: keys reach the secret store only through
// store_changed_keys. Returns false when the system refuses; never throws.
bool save_config(const ConfigDocument& doc, const std::optional<std::filesystem::path>& path = std::nullopt);

// The file text save_config writes for `doc`, keys blanked. Shared by the
// backup, which writes by the same rules.
std::string serialise_document(const ConfigDocument& doc);

// Hands the secret store every provider key of `doc` that differs from what
// the store was last given or gave (SecretStore::last_stored), and deletes a
// key that was cleared; unchanged keys cost nothing. The legacy top-level
// key counts for "anthropic" when there is no such provider entry. Store
// calls can run nested event loops, so this runs only where a key may have
// changed: Save Settings, a restore, a clear-text key found on load, and
// close. False when the store refused a key.
bool store_changed_keys(const ConfigDocument& doc);
// True when store_changed_keys would call the store.
bool keys_pending(const ConfigDocument& doc);

// Parses document text. Returns nothing when the text is not UTF-8 or not
// JSON; `error` then holds the parser's message. Any JSON value is returned;
// the caller checks that it is an object.
std::optional<Json> parse_document(const std::string& text, std::string& error);

// Fills empty `api_key` fields of `doc` from the secret store, noting what
// the store gave for each as its last stored value.
void fill_keys_from_store(ConfigDocument& doc);

// Reads a whole file; false with `error` when it cannot be read.
bool read_file(const std::filesystem::path& path, std::string& out, std::string& error);

}  // namespace mireldev

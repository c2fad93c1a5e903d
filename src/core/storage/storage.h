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
// creating missing folders. Provider keys go to the secret store and stand in
// the file as "". Returns false when the system refuses; never throws.
bool save_config(const ConfigDocument& doc, const std::optional<std::filesystem::path>& path = std::nullopt);

// The file text save_config writes for `doc`, with keys moved to the store.
// Shared by the backup, which writes by the same rules.
std::string serialise_document(const ConfigDocument& doc);

// Parses document text. Returns nothing when the text is not UTF-8 or not
// JSON; `error` then holds the parser's message. Any JSON value is returned;
// the caller checks that it is an object.
std::optional<Json> parse_document(const std::string& text, std::string& error);

// Fills empty `api_key` fields of `doc` from the secret store.
void fill_keys_from_store(ConfigDocument& doc);

// Reads a whole file; false with `error` when it cannot be read.
bool read_file(const std::filesystem::path& path, std::string& out, std::string& error);

}  // namespace mireldev

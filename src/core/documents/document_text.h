#pragma once
// Plain text of a PDF, Word (.docx) or text document, chosen by the file
// name's ending in any letter case: ".docx" and ".pdf" go to their readers,
// anything else is read as UTF-8 with undecodable bytes replaced by U+FFFD
// (a leading byte-order mark is dropped, CR LF and CR read as "\n"). Word
// paragraphs and PDF pages are joined with newlines.
#include "core/documents/document_error.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace mireldev {

// Largest file read_text_from_file accepts, of any kind.
inline constexpr std::size_t TEXT_MAX_FILE_BYTES = 128u << 20;

// The text of the file at `path`. Throws DocumentReadError for a damaged,
// hostile or unreadable document (the message is fit for the user).
std::string read_text_from_file(const std::filesystem::path& path);

// The text of an in-memory document whose kind is given by a file suffix with
// its dot (".pdf", ".docx", ".txt"). Works in memory; never throws: "" when
// nothing can be read.
std::string read_text_from_bytes(std::string_view data, std::string_view suffix);

}  // namespace mireldev

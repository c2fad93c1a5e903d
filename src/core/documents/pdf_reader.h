#pragma once
// Extracts the text of a PDF page by page with poppler. Poppler's own
// diagnostics are silenced (they would go to stderr), and documents are read
// one at a time, since poppler's global state is not meant for concurrent use.
#include "core/documents/document_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Largest PDF accepted, and the amount of extracted text after which further
// pages are not read (far beyond any prompt's budget).
inline constexpr std::size_t PDF_MAX_FILE_BYTES = 128u << 20;
inline constexpr std::size_t PDF_MAX_TEXT_BYTES = 16u << 20;

// Each page's text in order ("" for a page without text). Throws
// DocumentReadError for a damaged, password-protected or oversized PDF.
std::vector<std::string> read_pdf_pages(std::string_view bytes);

}  // namespace mireldev

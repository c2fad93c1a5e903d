#pragma once
// Reads the text of a Word (.docx) document: the body's paragraphs in order.
// Tables, headers, footers, text boxes and deleted revisions are not read.
//
// Defensive by design, since documents come from the web: the package and
// each part read are size-capped while decompressing (a zip bomb stops at the
// cap), a part that declares a DTD is refused, and entity references other
// than XML's five are never expanded.
#include "core/documents/document_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Largest .docx file accepted, and largest decompressed XML part.
inline constexpr std::size_t DOCX_MAX_FILE_BYTES = 128u << 20;
inline constexpr std::size_t DOCX_MAX_PART_BYTES = 48u << 20;

// One entry per body paragraph (empty paragraphs give ""). A tab is "\t",
// a line break "\n". Throws DocumentReadError for anything it cannot read.
std::vector<std::string> read_docx_paragraphs(std::string_view bytes);

}  // namespace mireldev

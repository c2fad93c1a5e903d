/*
 * Turns a document into plain text: the name's ending picks the kind, and text_of either calls the
 * Word or PDF reader or cleans up the bytes as UTF-8 text. The two entry points share that path
 * but differ on failure: reading from a file lets errors reach the caller, while reading from
 * memory returns an empty string.
 */
#include "core/documents/document_text.h"

#include "core/documents/docx_reader.h"
#include "core/documents/pdf_reader.h"
#include "core/documents/text_decode.h"
#include "core/util/utf8.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace mireldev {

namespace {

enum class Kind { docx, pdf, text };

// A bare suffix such as ".pdf" matches as well as a full name, which is why both entry points can
// use it.
Kind kind_of(std::string_view name) {
    const std::string lower = ascii_lower(name);
    auto ends = [&](std::string_view suffix) {
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends(".docx")) return Kind::docx;
    if (ends(".pdf")) return Kind::pdf;
    return Kind::text;
}

std::string text_of(std::string_view data, Kind kind) {
    switch (kind) {
        case Kind::docx: return join_lines(read_docx_paragraphs(data));
        case Kind::pdf: return join_lines(read_pdf_pages(data));
        case Kind::text: break;
    }
    // Must precede the repair: the mark is valid UTF-8 and would otherwise stay in the text as an
    // invisible first character.
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    // Line endings of any platform read as "\n".
    std::string text = utf8_repair(data);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the line feed of a CR LF pair so it counts once: "a\r\nb\rc" becomes
            // "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DocumentReadError("Could not open " + utf8_path(path.filename()) + ".");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure; this has to be caught before the value is cast to an unsigned
    // size.
    if (size < 0) throw DocumentReadError("Could not read " + utf8_path(path.filename()) + ".");
    if (static_cast<std::uintmax_t>(size) > TEXT_MAX_FILE_BYTES) {
        throw DocumentReadError(utf8_path(path.filename()) + " is too large to read (over " +
                                std::to_string(TEXT_MAX_FILE_BYTES >> 20) + " MB).");
    }
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) throw DocumentReadError("Could not read " + utf8_path(path.filename()) + ".");
    return bytes;
}

}  // namespace

std::string read_text_from_file(const std::filesystem::path& path) {
    const std::string bytes = read_file_bytes(path);
    return text_of(bytes, kind_of(utf8_path(path.filename())));
}

std::string read_text_from_bytes(std::string_view data, std::string_view suffix) {
    try {
        return text_of(data, kind_of(suffix));
    } catch (...) {
        // Downloaded documents are best-effort: anything unreadable is no text.
        return {};
    }
}

}  // namespace mireldev

/*
 * Pulls the text out of an in-memory PDF with poppler, one string per page. read_pdf_pages rejects
 * bad input by size and signature first, then holds a process-wide mutex while poppler loads the
 * document and walks its pages, and repairs each page's text to valid UTF-8.
 */
#include "core/documents/pdf_reader.h"

#include "core/documents/text_decode.h"

#include <climits>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace mireldev {

namespace {

void quiet(const std::string&, void*) {}

std::mutex& poppler_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::vector<std::string> read_pdf_pages(std::string_view bytes) {
    static std::once_flag silenced;
    std::call_once(silenced, [] { poppler::set_debug_error_function(quiet, nullptr); });

    // The INT_MAX test protects the cast to int in the load call below.
    if (bytes.size() > PDF_MAX_FILE_BYTES || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw DocumentReadError("The PDF is too large to read (over " + std::to_string(PDF_MAX_FILE_BYTES >> 20) +
                                " MB).");
    }
    if (bytes.size() < 8 || bytes.find("%PDF-") == std::string_view::npos) {
        throw DocumentReadError("The file is not a PDF document.");
    }

    // Declared before `doc`, so the document is destroyed while the lock is still held.
    std::lock_guard lock(poppler_mutex());
    // load_from_raw_data does not copy: `bytes` outlives the document here.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc) throw DocumentReadError("The PDF is damaged and could not be read.");
    if (doc->is_locked()) throw DocumentReadError("The PDF is password-protected and could not be read.");

    std::vector<std::string> pages;
    const int count = doc->pages();
    std::size_t total = 0;
    // The total is checked before each page, so the last page read may pass the limit; later pages
    // are absent from the result.
    for (int i = 0; i < count && total < PDF_MAX_TEXT_BYTES; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        std::string text;
        // A page that cannot be created still adds "", which keeps indexes equal to page numbers.
        if (page) {
            const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
            text = utf8_repair(std::string_view(utf8.data(), utf8.size()));
        }
        total += text.size();
        pages.push_back(std::move(text));
    }
    return pages;
}

}  // namespace mireldev

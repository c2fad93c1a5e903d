/*
 * Opens a zip archive held in memory through libzip and hands out its parts as raw bytes or as
 * pugixml documents. The constructor checks the size and opens the archive read-only; read() finds
 * a part and inflates it chunk by chunk against a cap, and read_xml() feeds its result to parse().
 * Failures surface as DocumentReadError, worded with the noun and the damaged text kept from
 * construction.
 */
#include "core/documents/zip_package.h"

#include <array>
#include <zip.h>

namespace mireldev::ooxml {

namespace {

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// Cuts after the last colon: "x:row" gives "row", and a name without a colon comes back whole. The
// view points into the node's own name, so it must not outlive the document.
std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct ZipPackage::Impl {
    zip_t* archive = nullptr;
    ~Impl() {
        // Null when the constructor threw before the archive was open. Discarding closes the
        // archive without writing anything back.
        if (archive) zip_discard(archive);
    }
};

ZipPackage::ZipPackage(std::string_view bytes, std::string noun, std::string damaged)
    : m_impl(std::make_unique<Impl>()), m_noun(std::move(noun)), m_damaged(std::move(damaged)) {
    if (bytes.size() > MAX_FILE_BYTES) {
        throw DocumentReadError(m_noun + " is too large to read (over " + std::to_string(MAX_FILE_BYTES >> 20) +
                                " MB).");
    }
    zip_error_t err;
    zip_error_init(&err);
    // The buffer source does not copy; the caller keeps `bytes` alive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!source) {
        zip_error_fini(&err);
        throw DocumentReadError(m_damaged);
    }
    m_impl->archive = zip_open_from_source(source, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!m_impl->archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it, so it is freed only on this path.
        zip_source_free(source);
        throw DocumentReadError(m_damaged);
    }
}

ZipPackage::~ZipPackage() = default;

bool ZipPackage::read(const std::string& name, std::string& out, std::size_t cap) const {
    const zip_int64_t idx = zip_name_locate(m_impl->archive, name.c_str(), ZIP_FL_NOCASE);
    if (idx < 0) return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(m_impl->archive, static_cast<zip_uint64_t>(idx), 0));
    if (!file) throw DocumentReadError(m_damaged);
    out.clear();
    std::array<char, 64 * 1024> buf{};
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
        if (n < 0) throw DocumentReadError(m_damaged);
        if (n == 0) break;
        // Tested before appending, so `out` never grows past `cap`; a part of exactly `cap` bytes
        // still passes.
        if (out.size() + static_cast<std::size_t>(n) > cap) {
            throw DocumentReadError(m_noun + " is too large to read: its text expands past " +
                                    std::to_string(cap >> 20) + " MB.");
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return true;
}

pugi::xml_document ZipPackage::parse(const std::string& xml) const {
    pugi::xml_document doc;
    // Whitespace-only text must be kept: a run holding one space separates
    // words. DOCTYPE nodes are parsed only so that they can be refused.
    const auto result = doc.load_buffer(
        xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype, pugi::encoding_auto);
    if (!result) throw DocumentReadError(m_noun + " is damaged: " + result.description() + ".");
    for (auto child : doc.children()) {
        if (child.type() == pugi::node_doctype) {
            throw DocumentReadError(m_noun + " was not read: it declares a DTD, which Office documents never do.");
        }
    }
    return doc;
}

pugi::xml_document ZipPackage::read_xml(const std::string& name, bool& found) const {
    std::string xml;
    found = read(name, xml);
    if (!found) return pugi::xml_document();
    return parse(xml);
}

}  // namespace mireldev::ooxml

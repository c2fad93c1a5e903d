#include "core/documents/docx_reader.h"

#include "core/documents/text_decode.h"

#include <array>
#include <memory>
#include <pugixml.hpp>
#include <utility>
#include <zip.h>

namespace mireldev {

namespace {

constexpr std::string_view kDamaged = "The Word document is damaged or is not a .docx file.";

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Element name without its namespace prefix: pugixml does not resolve
// namespaces, and producers choose their own prefixes.
std::string_view local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The decompressed bytes of `name`, or nullopt-like false when absent.
// Reading stops with an error at `cap` bytes, whatever the directory claims.
bool read_entry(zip_t* archive, const std::string& name, std::size_t cap, std::string& out) {
    const zip_int64_t idx = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (idx < 0) return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(idx), 0));
    if (!file) throw DocumentReadError(std::string(kDamaged));
    out.clear();
    std::array<char, 64 * 1024> buf{};
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
        if (n < 0) throw DocumentReadError(std::string(kDamaged));
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > cap) {
            throw DocumentReadError("The Word document is too large to read: its text expands past " +
                                    std::to_string(cap >> 20) + " MB.");
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return true;
}

pugi::xml_document parse_part(const std::string& xml) {
    pugi::xml_document doc;
    // Whitespace-only text must be kept: a run holding one space separates
    // words. DOCTYPE nodes are parsed only so that they can be refused.
    const auto result = doc.load_buffer(
        xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype, pugi::encoding_auto);
    if (!result) {
        throw DocumentReadError(std::string("The Word document is damaged: ") + result.description() + ".");
    }
    for (auto child : doc.children()) {
        if (child.type() == pugi::node_doctype) {
            throw DocumentReadError(
                "The Word document was not read: it declares a DTD, which Word documents never do.");
        }
    }
    return doc;
}

// Path of the main document part named by the package relationships.
std::string main_part_name(zip_t* archive) {
    std::string rels;
    if (read_entry(archive, "_rels/.rels", DOCX_MAX_PART_BYTES, rels)) {
        const auto doc = parse_part(rels);
        for (auto rel : doc.document_element().children()) {
            if (local_name(rel) != "Relationship") continue;
            const std::string_view type = rel.attribute("Type").value();
            const std::string_view suffix = "/officeDocument";
            if (type.size() < suffix.size() || type.substr(type.size() - suffix.size()) != suffix) continue;
            std::string target = rel.attribute("Target").value();
            while (!target.empty() && target.front() == '/') target.erase(0, 1);
            if (!target.empty()) return target;
        }
    }
    return "word/document.xml";
}

// Subtrees whose text is not part of the paragraph's own text.
bool skipped(std::string_view name) {
    return name == "del" || name == "drawing" || name == "pict" || name == "object" || name == "txbxContent" ||
           name == "Fallback" || name == "footnoteReference" || name == "endnoteReference";
}

std::string paragraph_text(const pugi::xml_node& p) {
    std::string text;
    // Iterative walk: a hostile document may nest elements very deeply.
    pugi::xml_node node = p.first_child();
    while (node) {
        bool descend = false;
        if (node.type() == pugi::node_element) {
            const auto name = local_name(node);
            if (name == "t") {
                for (auto c : node.children()) {
                    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
                }
            } else if (name == "tab") {
                text += '\t';
            } else if (name == "br" || name == "cr") {
                text += '\n';
            } else if (name == "noBreakHyphen") {
                text += '-';
            } else if (!skipped(name)) {
                descend = true;
            }
        }
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != p && !node.next_sibling()) node = node.parent();
        if (!node || node == p) break;
        node = node.next_sibling();
    }
    return text;
}

}  // namespace

std::vector<std::string> read_docx_paragraphs(std::string_view bytes) {
    if (bytes.size() > DOCX_MAX_FILE_BYTES) {
        throw DocumentReadError("The Word document is too large to read (over " +
                                std::to_string(DOCX_MAX_FILE_BYTES >> 20) + " MB).");
    }
    zip_error_t err;
    zip_error_init(&err);
    // The buffer source does not copy; `bytes` outlives the archive here.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!source) {
        zip_error_fini(&err);
        throw DocumentReadError(std::string(kDamaged));
    }
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &err));
    zip_error_fini(&err);
    if (!archive) {
        zip_source_free(source);
        throw DocumentReadError(std::string(kDamaged));
    }

    std::string xml;
    if (!read_entry(archive.get(), main_part_name(archive.get()), DOCX_MAX_PART_BYTES, xml)) {
        throw DocumentReadError("The Word document has no main text part; it is damaged or is not a .docx file.");
    }
    const auto doc = parse_part(xml);
    xml.clear();
    xml.shrink_to_fit();

    const auto root = doc.document_element();
    if (local_name(root) != "document") throw DocumentReadError(std::string(kDamaged));
    pugi::xml_node body;
    for (auto c : root.children()) {
        if (local_name(c) == "body") {
            body = c;
            break;
        }
    }
    std::vector<std::string> paragraphs;
    for (auto c : body.children()) {
        if (c.type() == pugi::node_element && local_name(c) == "p")
            paragraphs.push_back(utf8_repair(paragraph_text(c)));
    }
    return paragraphs;
}

}  // namespace mireldev

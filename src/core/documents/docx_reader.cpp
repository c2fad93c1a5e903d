/*
 * Extracts the body paragraphs of a .docx file from bytes in memory. The package relationships
 * give the name of the main part, which is read under a size limit and parsed; each paragraph's
 * XML is then walked for its text and repaired to valid UTF-8. Oversized input, a missing main
 * part or a wrong root element raises DocumentReadError.
 */
#include "core/documents/docx_reader.h"

#include "core/documents/text_decode.h"
#include "core/documents/zip_package.h"

#include <pugixml.hpp>

namespace mireldev {

namespace {

constexpr std::string_view kDamaged = "The Word document is damaged or is not a .docx file.";

using ooxml::local_name;

// Path of the main document part named by the package relationships.
std::string main_part_name(const ooxml::ZipPackage& package) {
    std::string rels;
    if (package.read("_rels/.rels", rels, DOCX_MAX_PART_BYTES)) {
        const auto doc = package.parse(rels);
        for (auto rel : doc.document_element().children()) {
            if (local_name(rel) != "Relationship") continue;
            const std::string_view type = rel.attribute("Type").value();
            const std::string_view suffix = "/officeDocument";
            // Only the end of the type is compared because the standard's transitional and strict
            // forms use different addresses that both end this way.
            if (type.size() < suffix.size() || type.substr(type.size() - suffix.size()) != suffix) continue;
            // Targets may be written as "/word/document.xml", while entry names in the package
            // have no leading slash.
            std::string target = rel.attribute("Target").value();
            while (!target.empty() && target.front() == '/') target.erase(0, 1);
            if (!target.empty()) return target;
        }
    }
    return "word/document.xml";
}

// Subtrees whose text is not part of the paragraph's own text.
bool skipped(std::string_view name) {
    // "del" holds tracked deletions, and "Fallback" repeats the content of its sibling "Choice"
    // for older readers, so walking into it would give the same text twice.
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
                // Elements not named above, such as runs and hyperlinks, are only containers here;
                // their children are visited for text.
                descend = true;
            }
        }
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != p && !node.next_sibling()) node = node.parent();
        // The climb stops at the paragraph itself, so the walk never runs on into the paragraphs
        // that follow.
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
    const ooxml::ZipPackage package(bytes, "The Word document", std::string(kDamaged));
    std::string xml;
    if (!package.read(main_part_name(package), xml, DOCX_MAX_PART_BYTES)) {
        throw DocumentReadError("The Word document has no main text part; it is damaged or is not a .docx file.");
    }
    const auto doc = package.parse(xml);
    // The raw XML is not used after parsing; clear alone would keep its capacity, so shrink_to_fit
    // asks for the memory back.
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
    // Takes direct children of the body only, so paragraphs nested in tables are not collected.
    // Empty paragraphs stay as empty strings, and a document without a body gives an empty list.
    for (auto c : body.children()) {
        if (c.type() == pugi::node_element && local_name(c) == "p")
            paragraphs.push_back(utf8_repair(paragraph_text(c)));
    }
    return paragraphs;
}

}  // namespace mireldev

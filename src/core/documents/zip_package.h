#pragma once
// The package layer shared by the Office readers (.docx, .xlsx): a zip archive
// opened from bytes, parts read with a cap on their decompressed size, and XML
// parts parsed with DTDs refused. Documents come from the web and from
// strangers, so a zip bomb stops at the cap and entity tricks never expand.
#include "core/documents/document_error.h"

#include <cstddef>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace mireldev::ooxml {

// Largest package accepted, and largest decompressed part.
inline constexpr std::size_t MAX_FILE_BYTES = 128u << 20;
inline constexpr std::size_t MAX_PART_BYTES = 48u << 20;

// Element name without its namespace prefix: pugixml does not resolve
// namespaces, and producers choose their own prefixes.
std::string_view local_name(const pugi::xml_node& node);

class ZipPackage final {
public:
    // `noun` names the document in messages ("The Word document", "The
    // workbook"); `damaged` is the message for an unreadable archive. Throws
    // DocumentReadError when the bytes are too many or not a zip archive.
    // `bytes` must outlive the package: the archive reads them in place.
    ZipPackage(std::string_view bytes, std::string noun, std::string damaged);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // The decompressed bytes of part `name` (matched without regard to case)
    // into `out`; false when the package has no such part. Throws
    // DocumentReadError at `cap` bytes, whatever the directory claims.
    bool read(const std::string& name, std::string& out, std::size_t cap = MAX_PART_BYTES) const;

    // Parses an XML part. Whitespace-only text is kept. Throws
    // DocumentReadError for malformed XML or a DTD.
    pugi::xml_document parse(const std::string& xml) const;

    // Reads and parses part `name`; an empty document when it is absent.
    pugi::xml_document read_xml(const std::string& name, bool& found) const;

    const std::string& damaged() const { return m_damaged; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_noun;
    std::string m_damaged;
};

}  // namespace mireldev::ooxml

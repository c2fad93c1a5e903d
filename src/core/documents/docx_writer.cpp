/*
 * Builds a Word package in memory. Content calls append WordprocessingML nodes to one pugixml tree
 * held by DocxWriter::Impl, and pictures also leave their bytes and a relationship id in a media
 * list. to_bytes then serialises that tree, generates the content types, relationships and core
 * properties, and packs them with the fixed style and settings parts through ZipBuilder; save
 * writes the result to disk. Part names, style ids and relationship ids appear as plain strings in
 * several places and must agree, since nothing checks them against each other.
 */
#include "core/documents/docx_writer.h"

#include "core/documents/text_decode.h"
#include "core/platform/platform.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <utility>
#include <zip.h>

namespace mireldev {

namespace {

// pugixml treats a name such as "w:p" as plain text and knows nothing of namespaces. The prefixes
// used throughout work because Impl binds these URIs to them on the root element; a new prefix
// needs a declaration there as well.
constexpr const char* kNsW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kNsR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kNsWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kNsA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kNsPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// Drawing sizes are in EMU while page and table sizes are in twips (1440 to the inch), so the two
// must not be mixed: the 6.5 inch text width is 5943600 EMU but 9360 twips.
constexpr long long kEmuPerInch = 914400;
// Letter paper with one-inch margins leaves 6.5 inches of text width.
constexpr int kTextWidthTwips = 9360;

// The package's entry point: a consumer finds the main document and both property parts through
// these targets. They must match the names that to_bytes passes to ZipBuilder::add. The ids are
// scoped to this one relationships part, so they do not clash with rId1 and rId2 of the document's
// own relationships.
constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";

// The vt prefix is declared but not used by the elements here; the creator and title go into the
// core properties that to_bytes generates.
constexpr std::string_view kAppXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
    R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
    R"(<Application>MirelDev</Application><DocSecurity>0</DocSecurity></Properties>)";

// Without a compatibilityMode setting, Word opens the file in compatibility mode with older layout
// rules. The default tab stop of 720 twips is half an inch, which sets where the w:tab elements
// from fill_run_text land when a paragraph defines no stops.
constexpr std::string_view kSettingsXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/>)"
    R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>)"
    R"(</w:settings>)";

// The styles of a plain default template: Normal, Title, Heading 1 and 2, and
// two table styles. Child elements keep the schema's order, which Word checks.
constexpr std::string_view kStylesXml =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
    R"(<w:rFonts w:ascii="Calibri" w:eastAsia="Calibri" w:hAnsi="Calibri" w:cs="Times New Roman"/>)"
    R"(<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/>)"
    R"(</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="200" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/>)"
    R"(<w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/>)"
    R"(<w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
    R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/>)"
    R"(<w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/>)"
    R"(<w:uiPriority w:val="10"/><w:qFormat/><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="8" w:space="4" w:color="4F81BD"/></w:pBdr>)"
    R"(<w:spacing w:after="300" w:line="240" w:lineRule="auto"/><w:contextualSpacing/></w:pPr>)"
    R"(<w:rPr><w:color w:val="17365D"/><w:spacing w:val="5"/><w:kern w:val="28"/><w:sz w:val="52"/><w:szCs w:val="52"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/>)"
    R"(<w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="480" w:after="0"/><w:outlineLvl w:val="0"/></w:pPr>)"
    R"(<w:rPr><w:b/><w:bCs/><w:color w:val="365F91"/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/>)"
    R"(<w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="200" w:after="0"/>)"
    R"(<w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="4F81BD"/><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style>)"
    R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/><w:uiPriority w:val="59"/>)"
    R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:tblPr><w:tblBorders>)"
    R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(</w:tblBorders></w:tblPr></w:style>)"
    R"(<w:style w:type="table" w:styleId="LightGrid-Accent1"><w:name w:val="Light Grid Accent 1"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:uiPriority w:val="62"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:tblPr><w:tblStyleRowBandSize w:val="1"/><w:tblStyleColBandSize w:val="1"/><w:tblBorders>)"
    R"(<w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:insideH w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:insideV w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(</w:tblBorders></w:tblPr>)"
    R"(<w:tblStylePr w:type="firstRow"><w:rPr><w:b/><w:bCs/></w:rPr><w:tcPr><w:tcBorders>)"
    R"(<w:bottom w:val="single" w:sz="18" w:space="0" w:color="4F81BD"/></w:tcBorders></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="firstCol"><w:rPr><w:b/><w:bCs/></w:rPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="band1Horz"><w:tcPr><w:shd w:val="clear" w:color="auto" w:fill="D3DFEE"/></w:tcPr></w:tblStylePr>)"
    R"(</w:style>)"
    R"(</w:styles>)";

// Maps the display name callers pass to the styleId that w:tblStyle must reference. Both members
// view string literals, so they stay valid for the whole run.
struct TableStyle {
    std::string_view name;
    std::string_view id;
};
// Each id must exist as a w:styleId in kStylesXml. A new table style needs an entry in both
// places, plus a display name constant in the header.
constexpr TableStyle kTableStyles[] = {
    {DOCX_TABLE_GRID, "TableGrid"},
    {DOCX_LIGHT_GRID_ACCENT_1, "LightGrid-Accent1"},
};

// The match is exact, including case and spaces, so "table grid" takes the fallback, which happens
// to give the same id. The returned view points into static data and may outlive the argument.
std::string_view table_style_id(std::string_view name) {
    for (const auto& s : kTableStyles) {
        if (s.name == name) return s.id;
    }
    return "TableGrid";
}

// pugixml hands its output over in chunks, so write must append; assigning would keep just the
// last chunk.
class StringWriter final : public pugi::xml_writer {
public:
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// format_raw adds no indentation or line breaks, so no whitespace enters the parts beyond what the
// tree holds. The explicit move is needed because out is a member of a local, which the compiler
// would otherwise copy on return.
std::string serialise(const pugi::xml_document& doc) {
    StringWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

// Prepends, so the declaration comes first even if the tree already has content. With a
// declaration node present, pugixml does not write its own default one, which would lack the
// encoding and standalone attributes.
void add_declaration(pugi::xml_document& doc) {
    auto decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
}

// The extension becomes part of the media file name and must match one of the Default entries that
// to_bytes writes to the content types; "jpg", for example, has no entry there.
struct ImageInfo {
    std::string extension;  // "png" or "jpeg"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads two bytes, most significant first: 0x02 0x58 gives 2 * 256 + 88 = 600. The casts through
// unsigned char stop bytes of 0x80 and above from sign-extending where char is signed. There is no
// bounds check, so the caller must ensure that i + 1 is inside the buffer.
std::uint32_t be16(const std::string& b, std::size_t i) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 8) | static_cast<unsigned char>(b[i + 1]);
}
// Needs i + 3 inside the buffer. The bytes 00 00 03 20 give (0 << 16) | 800 = 800.
std::uint32_t be32(const std::string& b, std::size_t i) { return (be16(b, i) << 16) | be16(b, i + 2); }

// Recognises the format from the bytes themselves and takes the pixel size from the header without
// decoding the image. Returns false for another format, a header cut short or a zero dimension.
// info may already have been filled in when a zero dimension makes it false, so use it only after
// true.
bool read_image_info(const std::string& b, ImageInfo& info) {
    static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
    // The 24 bytes cover the 8-byte signature, the 4-byte chunk length, "IHDR" at offset 12, then
    // the width at 16 and the height at 20. PNG requires IHDR to be the first chunk, so no search
    // is needed.
    if (b.size() >= 24 && std::string_view(b).substr(0, 8) == kPng && std::string_view(b).substr(12, 4) == "IHDR") {
        info = {"png", be32(b, 16), be32(b, 20)};
        return info.width > 0 && info.height > 0;
    }
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
        std::size_t i = 2;
        // Walks the marker segments from just after the start-of-image marker. The furthest byte
        // read in one pass is i + 8, the low byte of the width, so this condition covers all reads
        // in the loop.
        while (i + 9 < b.size()) {
            if (static_cast<unsigned char>(b[i]) != 0xFF) return false;
            const auto marker = static_cast<unsigned char>(b[i + 1]);
            // JPEG allows extra 0xFF bytes before a marker code. Advancing by one makes the second
            // 0xFF the new marker prefix.
            if (marker == 0xFF) {  // fill byte
                ++i;
                continue;
            }
            // Frame headers use C0 to CF, baseline and progressive alike, except C4 (Huffman
            // tables), C8 (reserved) and CC (arithmetic conditioning). Treating those three as
            // frames would read table data as a size.
            const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                // After the marker and the length comes one precision byte at i + 4, then the
                // height at i + 5 and the width at i + 7. Height comes first in the file, hence
                // the swapped order of the offsets.
                info = {"jpeg", be16(b, i + 7), be16(b, i + 5)};
                return info.width > 0 && info.height > 0;
            }
            // These markers stand alone and carry no length field; reading one would take the
            // following bytes for a length and jump to the wrong place.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                i += 2;
                continue;
            }
            const std::uint32_t len = be16(b, i + 2);
            // The length counts its own two bytes, so less than 2 is malformed. For a segment at i
            // = 2 with length 16, the next marker is at 2 + 2 + 16 = 20.
            if (len < 2) return false;
            i += 2 + len;
        }
    }
    return false;
}

// Appends the runs of `text` to `run`: line feeds become breaks, tabs tabs.
void fill_run_text(pugi::xml_node run, std::string_view raw) {
    // Cleaning comes before the split, so the loop sees well-formed text. It can then go byte by
    // byte, because in UTF-8 the bytes of a multi-byte character never equal a line feed, tab or
    // carriage return.
    const std::string text = xml_safe_text(raw);
    std::string segment;
    // Writes the collected text as one w:t and starts anew. It runs before each break or tab to
    // keep the order: "a\tb\r\nc" gives text a, a tab, text b, a break, text c. Consecutive breaks
    // find an empty segment and add no empty w:t between them.
    auto flush = [&] {
        if (segment.empty()) return;
        auto t = run.append_child("w:t");
        // Without this attribute Word drops leading and trailing spaces of the text, which would
        // join words where a bold or italic run meets its neighbour.
        t.append_attribute("xml:space") = "preserve";
        t.text().set(segment.c_str());
        segment.clear();
    };
    for (char ch : text) {
        if (ch == '\n') {
            flush();
            run.append_child("w:br");
        } else if (ch == '\t') {
            flush();
            run.append_child("w:tab");
        } else if (ch != '\r') {
            // Carriage returns are skipped, so "\r\n" gives a single break. A lone "\r" vanishes
            // without leaving one.
            segment += ch;
        }
    }
    flush();
}

// Empty text adds no run, so the paragraph stays empty but still exists. The properties go in
// before the text because the schema wants w:rPr as the first child of w:r.
void append_run(pugi::xml_node paragraph, const DocxRun& r) {
    if (r.text.empty()) return;
    auto run = paragraph.append_child("w:r");
    if (r.bold || r.italic) {
        auto rpr = run.append_child("w:rPr");
        if (r.bold) rpr.append_child("w:b");
        if (r.italic) rpr.append_child("w:i");
    }
    fill_run_text(run, r.text);
}

// One picture file of the package. The rid is what the drawing's a:blip refers to, and to_bytes
// ties the same rid to the file name in the document's relationships.
struct Media {
    std::string name;  // "image1.png"
    std::string rid;
    std::string bytes;
};

// libzip reads added buffers only at zip_close; these own them until then.
struct ZipBuilder {
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    std::vector<std::string> keep;

    ZipBuilder() {
        zip_error_t err;
        zip_error_init(&err);
        source = zip_source_buffer_create(nullptr, 0, 0, &err);
        if (!source) {
            zip_error_fini(&err);
            throw DocxError("Could not create the Word document in memory.");
        }
        // zip_open_from_source takes over one reference to the source and zip_close releases it.
        // This extra reference keeps the buffer alive so that finish can read the archive back
        // from it.
        zip_source_keep(source);
        archive = zip_open_from_source(source, ZIP_TRUNCATE, &err);
        if (!archive) {
            zip_error_fini(&err);
            zip_source_free(source);
            throw DocxError("Could not create the Word document in memory.");
        }
        zip_error_fini(&err);
    }
    // The archive is still set here when finish was not reached or zip_close failed; discarding it
    // drops the pending changes. This body runs before the members are destroyed, so keep still
    // holds its buffers while the archive lets go of them.
    ~ZipBuilder() {
        if (archive) zip_discard(archive);
        if (source) zip_source_free(source);
    }
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    // Adds one part under its full package path, without a leading slash. On success the archive
    // owns s; when zip_file_add fails, ownership stays here, hence the free in that branch alone.
    void add(const char* name, std::string bytes, bool compress = true) {
        keep.push_back(std::move(bytes));
        const std::string& b = keep.back();
        zip_source_t* s = zip_source_buffer(archive, b.data(), b.size(), 0);
        if (!s) throw DocxError("Could not add a part to the Word document.");
        const zip_int64_t idx = zip_file_add(archive, name, s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            throw DocxError("Could not add a part to the Word document.");
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(idx), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }

    // Ends the builder's use: zip_close does the actual compressing and writing, and no part can
    // be added afterwards.
    std::string finish() {
        if (zip_close(archive) != 0) {
            // A failed zip_close leaves the archive open, so its error text can still be read here
            // and the destructor discards it later.
            throw DocxError(std::string("Could not finish the Word document: ") + zip_strerror(archive));
        }
        // A successful zip_close has freed the archive. Clearing the pointer keeps the destructor
        // from discarding it a second time.
        archive = nullptr;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(source, &st) != 0 || zip_source_open(source) != 0) {
            throw DocxError("Could not read back the Word document.");
        }
        std::string out(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t n = zip_source_read(source, out.data(), st.size);
        zip_source_close(source);
        // A short read counts as a failure too, so a truncated package is never returned.
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw DocxError("Could not read back the Word document.");
        return out;
    }
};

}  // namespace

// The document under construction. body and sect are handles into doc; since Impl lives on the
// heap behind a unique_ptr, moving a DocxWriter leaves them valid. sect must remain the last child
// of the body, as the schema demands, and new_block keeps it there.
struct DocxWriter::Impl {
    pugi::xml_document doc;
    pugi::xml_node body;
    pugi::xml_node sect;
    std::vector<Media> media;
    // Drawing ids should be unique within the document, so this counter rises with each picture
    // and is not reset.
    unsigned next_drawing_id = 1;
    std::string title;

    Impl() {
        add_declaration(doc);
        auto root = doc.append_child("w:document");
        root.append_attribute("xmlns:w") = kNsW;
        root.append_attribute("xmlns:r") = kNsR;
        root.append_attribute("xmlns:wp") = kNsWp;
        root.append_attribute("xmlns:a") = kNsA;
        root.append_attribute("xmlns:pic") = kNsPic;
        body = root.append_child("w:body");
        sect = body.append_child("w:sectPr");
        auto pg = sect.append_child("w:pgSz");
        // Letter paper in twips: 12240 by 15840 is 8.5 by 11 inches. Less two margins of 1440, the
        // width leaves 9360, which is kTextWidthTwips; change the page or its margins and that
        // constant has to follow.
        pg.append_attribute("w:w") = 12240;
        pg.append_attribute("w:h") = 15840;
        auto mar = sect.append_child("w:pgMar");
        for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) mar.append_attribute(side) = 1440;
        mar.append_attribute("w:header") = 720;
        mar.append_attribute("w:footer") = 720;
        mar.append_attribute("w:gutter") = 0;
    }

    // Inserting before the section properties appends in call order while keeping them last.
    // Blocks appended straight to the body would end up behind them.
    pugi::xml_node new_block(const char* name) { return body.insert_child_before(name, sect); }

    // A null style writes no w:pPr, so the paragraph takes the default style, Normal. Otherwise
    // w:pPr is created at once because it must precede the runs that callers append.
    pugi::xml_node new_paragraph(const char* style) {
        auto p = new_block("w:p");
        if (style) p.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") = style;
        return p;
    }
};

// The special members are defined here because unique_ptr needs the complete Impl to destroy it. A
// moved-from writer holds no Impl, so it may just be destroyed or assigned to; the other methods
// would dereference null.
DocxWriter::DocxWriter() : m_impl(std::make_unique<Impl>()) {}
DocxWriter::~DocxWriter() = default;
DocxWriter::DocxWriter(DocxWriter&&) noexcept = default;
DocxWriter& DocxWriter::operator=(DocxWriter&&) noexcept = default;

void DocxWriter::add_heading(std::string_view text, int level) {
    // Indexed by the clamped level; the entries are w:styleId values from kStylesXml, not display
    // names such as "heading 1".
    static constexpr const char* kStyles[] = {"Title", "Heading1", "Heading2"};
    const int l = std::clamp(level, 0, 2);
    append_run(m_impl->new_paragraph(kStyles[l]), DocxRun{std::string(text)});
}

void DocxWriter::add_paragraph(std::string_view text) {
    append_run(m_impl->new_paragraph(nullptr), DocxRun{std::string(text)});
}

void DocxWriter::add_paragraph(const std::vector<DocxRun>& runs) {
    auto p = m_impl->new_paragraph(nullptr);
    for (const auto& r : runs) append_run(p, r);
}

void DocxWriter::add_table(const std::vector<std::vector<std::string>>& rows, std::string_view style, bool header_row) {
    // Starts at 1 so that the table keeps one column when there are no rows or only empty ones,
    // and the division below cannot be by zero.
    std::size_t cols = 1;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    // Splits the text width evenly: 3 columns get 3120 twips each. Word tables hold at most 63
    // columns, so the divisor stops there and the width does not fall below 148; the number of
    // columns itself is not cut.
    const int col_width = kTextWidthTwips / static_cast<int>(std::min<std::size_t>(cols, 63));

    auto tbl = m_impl->new_block("w:tbl");
    auto pr = tbl.append_child("w:tblPr");
    pr.append_child("w:tblStyle").append_attribute("w:val") = std::string(table_style_id(style)).c_str();
    auto w = pr.append_child("w:tblW");
    w.append_attribute("w:w") = 0;
    w.append_attribute("w:type") = "auto";
    auto look = pr.append_child("w:tblLook");
    // The value is a bit mask that repeats the attributes below: 0x0400 for no column banding,
    // 0x0080 for the first column and 0x0020 for the first row. With a header the sum is 04A0,
    // without it 0480, so mask and attributes must change together.
    look.append_attribute("w:val") = header_row ? "04A0" : "0480";
    look.append_attribute("w:firstRow") = header_row ? 1 : 0;
    look.append_attribute("w:lastRow") = 0;
    look.append_attribute("w:firstColumn") = 1;
    look.append_attribute("w:lastColumn") = 0;
    look.append_attribute("w:noHBand") = 0;
    look.append_attribute("w:noVBand") = 1;

    auto grid = tbl.append_child("w:tblGrid");
    for (std::size_t c = 0; c < cols; ++c) grid.append_child("w:gridCol").append_attribute("w:w") = col_width;

    // A table without rows is not valid; give it one empty row.
    const std::vector<std::vector<std::string>> empty_row{{}};
    for (const auto& row : rows.empty() ? empty_row : rows) {
        auto tr = tbl.append_child("w:tr");
        // Runs to cols rather than row.size(), so each row has as many cells as the grid has
        // columns.
        for (std::size_t c = 0; c < cols; ++c) {
            auto tc = tr.append_child("w:tc");
            auto tcw = tc.append_child("w:tcPr").append_child("w:tcW");
            tcw.append_attribute("w:w") = col_width;
            tcw.append_attribute("w:type") = "dxa";
            // Every cell must hold a paragraph, even an empty one.
            auto p = tc.append_child("w:p");
            if (c < row.size()) append_run(p, DocxRun{row[c]});
        }
    }
}

// Both checks come before the first change to the tree or the media list, so a throw leaves the
// document as it was. The same picture added twice is stored twice, under two names.
void DocxWriter::add_picture(std::string image_bytes, double width_inches) {
    ImageInfo info;
    if (!read_image_info(image_bytes, info)) throw DocxError("The picture is not a PNG or JPEG image.");
    // NaN fails both comparisons, so the isfinite test is what rejects it. The upper limit of 100
    // inches also keeps the conversion to EMU well within range.
    if (!std::isfinite(width_inches) || width_inches <= 0 || width_inches > 100) {
        throw DocxError("The picture width must be a positive number of inches.");
    }
    const auto cx = static_cast<long long>(std::llround(width_inches * static_cast<double>(kEmuPerInch)));
    // Scales the height by the pixel ratio in floating point, which avoids integer truncation: a
    // 600 by 400 image at 6 inches gives cx = 5486400 and cy = 3657600. The minimum of 1 keeps a
    // very flat image from rounding to zero height.
    const auto cy =
        std::max(1LL, static_cast<long long>(std::llround(static_cast<double>(cx) * info.height / info.width)));

    auto& impl = *m_impl;
    const unsigned id = impl.next_drawing_id++;
    Media m;
    m.name = "image" + std::to_string(impl.media.size() + 1) + "." + info.extension;
    // The "rIdImg" prefix keeps picture ids apart from rId1 and rId2, which to_bytes gives to the
    // styles and settings parts in the same relationships part.
    m.rid = "rIdImg" + std::to_string(impl.media.size() + 1);
    m.bytes = std::move(image_bytes);

    auto run = impl.new_paragraph(nullptr).append_child("w:r");
    auto inl = run.append_child("w:drawing").append_child("wp:inline");
    for (const char* d : {"distT", "distB", "distL", "distR"}) inl.append_attribute(d) = 0;
    // The layout size on the page; a:ext further down is the size of the picture shape. Both get
    // the same cx and cy, so the shape fills its frame.
    auto extent = inl.append_child("wp:extent");
    extent.append_attribute("cx") = cx;
    extent.append_attribute("cy") = cy;
    auto doc_pr = inl.append_child("wp:docPr");
    doc_pr.append_attribute("id") = id;
    doc_pr.append_attribute("name") = ("Picture " + std::to_string(id)).c_str();
    auto locks = inl.append_child("wp:cNvGraphicFramePr").append_child("a:graphicFrameLocks");
    locks.append_attribute("noChangeAspect") = 1;
    auto data = inl.append_child("a:graphic").append_child("a:graphicData");
    data.append_attribute("uri") = kNsPic;
    auto pic = data.append_child("pic:pic");
    auto nv = pic.append_child("pic:nvPicPr");
    auto cnv = nv.append_child("pic:cNvPr");
    cnv.append_attribute("id") = 0;
    cnv.append_attribute("name") = m.name.c_str();
    nv.append_child("pic:cNvPicPr");
    auto fill = pic.append_child("pic:blipFill");
    fill.append_child("a:blip").append_attribute("r:embed") = m.rid.c_str();
    fill.append_child("a:stretch").append_child("a:fillRect");
    auto sp = pic.append_child("pic:spPr");
    auto xfrm = sp.append_child("a:xfrm");
    auto off = xfrm.append_child("a:off");
    off.append_attribute("x") = 0;
    off.append_attribute("y") = 0;
    auto ext = xfrm.append_child("a:ext");
    ext.append_attribute("cx") = cx;
    ext.append_attribute("cy") = cy;
    auto geom = sp.append_child("a:prstGeom");
    geom.append_attribute("prst") = "rect";
    geom.append_child("a:avLst");

    // Comes last because m.name and m.rid are read while the nodes are built. pugixml copies the
    // strings, so the tree does not depend on m after the move.
    impl.media.push_back(std::move(m));
}

void DocxWriter::set_title(std::string_view title) { m_impl->title = std::string(title); }

// Leaves Impl unchanged, so it can be called repeatedly and content may be added between calls.
// Throws DocxError when the archive cannot be built.
std::string DocxWriter::to_bytes() const {
    const Impl& impl = *m_impl;

    pugi::xml_document types;
    add_declaration(types);
    auto tr = types.append_child("Types");
    tr.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/content-types";
    // A Default covers all parts with an extension, which is why pictures and .rels parts need no
    // entry of their own. Parts with a more specific type than plain XML get an Override, whose
    // name starts with a slash, unlike the zip entry name.
    auto add_default = [&](const char* ext, const char* type) {
        auto d = tr.append_child("Default");
        d.append_attribute("Extension") = ext;
        d.append_attribute("ContentType") = type;
    };
    auto add_override = [&](const char* part, const char* type) {
        auto o = tr.append_child("Override");
        o.append_attribute("PartName") = part;
        o.append_attribute("ContentType") = type;
    };
    add_default("rels", "application/vnd.openxmlformats-package.relationships+xml");
    add_default("xml", "application/xml");
    add_default("png", "image/png");
    add_default("jpeg", "image/jpeg");
    add_override("/word/document.xml",
                 "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    add_override("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    add_override("/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    add_override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    add_override("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");

    pugi::xml_document rels;
    add_declaration(rels);
    auto rr = rels.append_child("Relationships");
    rr.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
    auto add_rel = [&](const char* id, const std::string& type, const std::string& target) {
        auto r = rr.append_child("Relationship");
        r.append_attribute("Id") = id;
        r.append_attribute("Type") = type.c_str();
        r.append_attribute("Target") = target.c_str();
    };
    const std::string rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    add_rel("rId1", rel_base + "styles", "styles.xml");
    add_rel("rId2", rel_base + "settings", "settings.xml");
    // Targets are relative to the folder of word/document.xml, so "media/image1.png" refers to the
    // zip entry "word/media/image1.png" added below.
    for (const auto& m : impl.media) add_rel(m.rid.c_str(), rel_base + "image", "media/" + m.name);

    pugi::xml_document core;
    add_declaration(core);
    auto cp = core.append_child("cp:coreProperties");
    cp.append_attribute("xmlns:cp") = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    cp.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
    cp.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
    cp.append_attribute("xmlns:dcmitype") = "http://purl.org/dc/dcmitype/";
    cp.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    if (!impl.title.empty()) cp.append_child("dc:title").text().set(xml_safe_text(impl.title).c_str());
    cp.append_child("dc:creator").text().set("MirelDev");

    // Word wants a paragraph mark after a table that ends the body.
    std::string document_xml;
    const auto last = impl.sect.previous_sibling();
    // The extra paragraph goes into a copy of the tree, since adding it to impl.doc would leave a
    // stray empty paragraph before content added later. A body of paragraph, table, section gains
    // a paragraph before the section. For an empty document last is null and nothing is added.
    if (last && std::string_view(last.name()) == "w:tbl") {
        pugi::xml_document copy;
        copy.reset(impl.doc);
        auto body = copy.document_element().child("w:body");
        body.insert_child_before("w:p", body.child("w:sectPr"));
        document_xml = serialise(copy);
    } else {
        document_xml = serialise(impl.doc);
    }

    ZipBuilder zip;
    zip.add("[Content_Types].xml", serialise(types));
    zip.add("_rels/.rels", std::string(kRootRels));
    zip.add("docProps/core.xml", serialise(core));
    zip.add("docProps/app.xml", std::string(kAppXml));
    zip.add("word/document.xml", std::move(document_xml));
    zip.add("word/styles.xml", std::string(kStylesXml));
    zip.add("word/settings.xml", std::string(kSettingsXml));
    zip.add("word/_rels/document.xml.rels", serialise(rels));
    // PNG and JPEG data is already compressed, so it is stored as it is instead of spending time
    // on deflate. The bytes are copied into the builder because the writer must keep its own for a
    // later call.
    for (const auto& m : impl.media) zip.add(("word/media/" + m.name).c_str(), m.bytes, false);
    return zip.finish();
}

void DocxWriter::save(const std::filesystem::path& path) const {
    // The package is complete in memory before the path is touched, so a DocxError from building
    // it leaves an existing file alone.
    const std::string bytes = to_bytes();
    std::string error;
    if (!platform::atomic_write(path, bytes, error)) {
        throw DocumentWriteError("Could not write " + utf8_path(path) + ": " + error);
    }
}

}  // namespace mireldev

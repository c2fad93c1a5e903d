/*
 * Exercises the document readers with inputs built in memory: zip archives from make_zip, Word
 * files from DocxWriter and PDFs from make_pdf, some then cut or edited at byte level. The bytes
 * go straight to read_text_from_bytes, or through write_temp to read_text_from_file. The two entry
 * points differ on bad input: the bytes version returns an empty string, while the file version
 * throws DocumentReadError. The damaged inputs sit in one table that a single test walks; the
 * other tests hold their inputs and expected text inline.
 */
#include "core/documents/document_text.h"
#include "core/documents/docx_reader.h"
#include "core/documents/docx_writer.h"
#include "core/documents/pdf_reader.h"
#include "core/util/utf8.h"
#include "pdf_maker.h"
#include "temp_home.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

using namespace mireldev;

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool store = false;  // no compression, so a test can damage the bytes
};

// Builds the archive in a memory buffer and returns its bytes. The contents only exist in the
// buffer once zip_close has written them, so the size query and the read come after it.
std::string make_zip(const std::vector<Entry>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    // zip_close releases the archive's reference to the source. This extra reference keeps the
    // buffer alive for reading back, and zip_source_free drops it at the end.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (const auto& e : entries) {
        // The last argument 0 leaves ownership of the data with the caller. libzip reads it during
        // zip_close, so the entries must stay alive and unchanged until then.
        zip_source_t* s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        const auto idx = zip_file_add(za, e.name.c_str(), s, ZIP_FL_OVERWRITE);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    EXPECT_EQ(zip_close(za), 0);
    zip_stat_t st;
    zip_source_stat(src, &st);
    zip_source_open(src);
    std::string out(st.size, '\0');
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

// Points the package at word/document.xml. Cases that pair it with an archive lacking that entry
// test a dangling relationship.
const std::string kRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// The inner text is pasted in unescaped, so callers can pass markup and raw entity references such
// as &xxe;.
std::string body_xml(const std::string& inner) {
    return R"(<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           inner + "</w:body></w:document>";
}

// The store flag applies to the document part alone; the relationships are still deflated.
std::string docx_with(const std::string& document_xml, bool store = false) {
    return make_zip({{"_rels/.rels", kRels}, {"word/document.xml", document_xml, store}});
}

std::string valid_docx() {
    DocxWriter w;
    for (int i = 0; i < 50; ++i) w.add_paragraph("Paragraph number " + std::to_string(i) + " of the guidelines.");
    return w.to_bytes();
}

// The temporary stream is destroyed at the end of its statement, so the bytes are flushed and the
// file closed before the path is returned. An existing file of the same name is overwritten.
std::filesystem::path write_temp(const std::string& name, const std::string& bytes) {
    const auto path = testsupport::temp_home() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Expands to just 300 characters (3 x 10 x 10), so a size limit would not catch it; the case
// expects the DTD itself to be refused.
const std::string kBillionLaughs =
    R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)"
    R"(<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
    R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>)"
    R"(<w:document xmlns:w="x"><w:body><w:p><w:r><w:t>&lol3;</w:t></w:r></w:p></w:body></w:document>)";
const std::string kExternalEntity =
    R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>)"
    R"(<w:document xmlns:w="x"><w:body><w:p><w:r><w:t>&xxe;</w:t></w:r></w:p></w:body></w:document>)";

// One bad input. The bytes come from a function, so a large input is built when its case runs
// rather than when the table is created.
struct Damaged {
    const char* name;
    const char* suffix;
    std::function<std::string()> bytes;
    const char* message;  // part of the reader's error
};

const std::vector<Damaged>& damaged_files() {
    static const std::vector<Damaged> cases = {
        {"empty docx", ".docx", [] { return std::string(); }, "damaged or is not a .docx"},
        {"text named .docx", ".docx", [] { return std::string("just some text, not a zip archive at all"); },
         "damaged or is not a .docx"},
        {"docx cut in half", ".docx",
         [] {
             auto b = valid_docx();
             return b.substr(0, b.size() / 2);
         },
         "damaged or is not a .docx"},
        {"docx missing its directory end", ".docx",
         [] {
             // A zip end record without a comment takes 22 bytes, so losing 10 leaves it
             // incomplete although the entries themselves are intact.
             auto b = valid_docx();
             return b.substr(0, b.size() - 10);
         },
         "damaged or is not a .docx"},
        {"zip without a document part", ".docx",
         [] {
             return make_zip({{"readme.txt", "hello"}});
         },
         "no main text part"},
        {"relationship to a missing part", ".docx",
         [] {
             // The archive holds a well-formed body under another name, so the lookup of the
             // relationship's target is what has to fail.
             return make_zip({{"_rels/.rels", kRels}, {"word/other.xml", body_xml("")}});
         },
         "no main text part"},
        {"zip bomb", ".docx",
         [] {
             // The run of letters alone equals the limit and the surrounding markup pushes the
             // part past it, while the deflated archive stays small.
             return docx_with(
                 body_xml("<w:p><w:r><w:t>" + std::string(DOCX_MAX_PART_BYTES, 'A') + "</w:t></w:r></w:p>"));
         },
         "too large"},
        {"damaged compressed data", ".docx",
         [] {
             // Storing the part uncompressed keeps the marker readable in the archive, so find can
             // locate it. In deflated data it could return npos, and the write would land out of
             // range.
             auto b = docx_with(body_xml("<w:p><w:r><w:t>MARKER-TEXT-HERE</w:t></w:r></w:p>"), true);
             b[b.find("MARKER-TEXT")] = 'X';  // the stored CRC no longer matches
             return b;
         },
         "damaged"},
        {"unclosed XML", ".docx", [] { return docx_with("<w:document><w:body><w:p><w:r><w:t>open"); }, "damaged"},
        {"billion laughs", ".docx", [] { return docx_with(kBillionLaughs); }, "DTD"},
        {"external entity", ".docx", [] { return docx_with(kExternalEntity); }, "DTD"},
        {"DTD in the relationships", ".docx",
         [] {
             // The document part is well formed here, so the DTD error has to come from parsing
             // the relationships.
             return make_zip(
                 {{"_rels/.rels", "<!DOCTYPE r [<!ENTITY a \"b\">]>" + kRels}, {"word/document.xml", body_xml("")}});
         },
         "DTD"},
        {"root is not a document", ".docx", [] { return docx_with("<w:styles xmlns:w=\"x\"/>"); }, "damaged"},
        {"empty pdf", ".pdf", [] { return std::string(); }, "not a PDF"},
        {"text named .pdf", ".pdf", [] { return std::string("Guidelines in plain text, not a PDF."); }, "not a PDF"},
        {"pdf header then garbage", ".pdf", [] { return "%PDF-1.4\n" + std::string(2000, 'x'); }, "damaged"},
        {"pdf cut in half", ".pdf",
         [] {
             auto b = testsupport::make_pdf({{"one"}, {"two"}});
             return b.substr(0, b.size() / 2);
         },
         "damaged"},
        {"pdf without cross-reference", ".pdf",
         [] {
             // Cuts at the first "xref", which drops the table and all that follows it.
             auto b = testsupport::make_pdf({{"one"}});
             return b.substr(0, b.find("xref"));
         },
         "damaged"},
        {"password-protected pdf", ".pdf",
         [] {
             // Adds an encryption dictionary beside the root entry. The /O and /U values are 32
             // filler bytes each, the length this handler revision uses, so they match no real
             // password.
             auto b = testsupport::make_pdf({{"secret"}});
             b.insert(b.find("/Root 1 0 R"), "/Encrypt << /Filter /Standard /V 1 /R 2 /O (" + std::string(32, 'o') +
                                                 ") /U (" + std::string(32, 'u') +
                                                 ") /P -4 >> /ID [<00112233445566778899aabbccddeeff>"
                                                 "<00112233445566778899aabbccddeeff>] ");
             return b;
         },
         "password"},
    };
    return cases;
}

}  // namespace

// Both entry points get the same bytes. The message check looks for a fragment, so the rest of the
// wording may change. An exception of another type escapes the loop and fails the test, leaving
// later cases unrun.
TEST(DocumentReaders, DamagedOrHostileFilesGiveAClearErrorFromFilesAndNoTextFromBytes) {
    for (const auto& c : damaged_files()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        EXPECT_EQ(read_text_from_bytes(bytes, c.suffix), "");
        const auto path = write_temp(std::string("damaged") + c.suffix, bytes);
        try {
            read_text_from_file(path);
            ADD_FAILURE() << "no error";
        } catch (const DocumentReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(DocumentReaders, OddButHarmlessFilesAreRead) {
    struct Case {
        const char* name;
        const char* suffix;
        std::string bytes;
        std::string text;
    };
    // Opens and closes 100,000 nested runs around one text element. A reader that recursed once
    // per level could exhaust the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<w:r>";
    deep += "<w:t>deep</w:t>";
    for (int i = 0; i < 100000; ++i) deep += "</w:r>";
    std::string kids_loop = testsupport::make_pdf({{"only page"}});
    // The 7 skips the length of "/Kids [", so the new reference becomes the first child. The
    // insertion also moves everything behind it by 6 bytes, so recorded offsets to that part no
    // longer match.
    kids_loop.insert(kids_loop.find("/Kids [") + 7, "2 0 R ");
    std::string huge_count = testsupport::make_pdf({{"only page"}});
    // The count still fits a signed 32-bit integer, so a reader could accept it and try to walk
    // that many pages. The expected result is empty text, not the one real page.
    huge_count.replace(huge_count.find("/Count 1"), 8, "/Count 2000000000");

    // The prefix case fixes what is extracted: a tab becomes \t, a break becomes \n and the
    // preserved space survives. Deleted text, the text box and the table cell are all left out,
    // giving "one\ttwo\n three".
    const std::vector<Case> cases = {
        {"elements nested 100,000 deep", ".docx", docx_with(body_xml("<w:p>" + deep + "</w:p>")), "deep"},
        {"unknown entity reference stays literal", ".docx",
         docx_with(body_xml("<w:p><w:r><w:t>a &xxe; b &amp; c</w:t></w:r></w:p>")), "a &xxe; b & c"},
        {"other prefix, tabs, breaks, deleted text, text box", ".docx",
         docx_with(
             R"(<x:document xmlns:x="ns"><x:body><x:p><x:r><x:t>one</x:t><x:tab/><x:t>two</x:t><x:br/>)"
             R"(<x:t xml:space="preserve"> </x:t></x:r><x:del><x:r><x:delText>gone</x:delText></x:r></x:del>)"
             R"(<x:r><x:drawing><x:txbxContent><x:p><x:r><x:t>boxed</x:t></x:r></x:p></x:txbxContent></x:drawing>)"
             R"(<x:t>three</x:t></x:r></x:p><x:tbl><x:tr><x:tc><x:p><x:r><x:t>cell</x:t></x:r></x:p></x:tc></x:tr></x:tbl>)"
             R"(<x:p/></x:body></x:document>)"),
         "one\ttwo\n three"},
        {"page tree that loops", ".pdf", kids_loop, "only page"},
        {"page count far past the pages", ".pdf", huge_count, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Trimming hides leading and trailing whitespace, so these cases do not pin down how the
        // text ends.
        EXPECT_EQ(trim(read_text_from_bytes(c.bytes, c.suffix)), c.text);
    }
}

TEST(DocumentReaders, PdfPagesComeInOrderAndAPageWithoutTextIsEmpty) {
    // Parentheses and backslashes are special inside PDF strings, so this text also checks that
    // escaping is undone. The empty middle page must keep its slot, or the third page would move
    // to index 1.
    const std::string pdf = testsupport::make_pdf({{"First page (intro)", "second line"}, {}, {"Third \\ page"}});
    const auto pages = read_pdf_pages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(trim(pages[0]), "First page (intro)\nsecond line");
    EXPECT_EQ(trim(pages[1]), "");
    EXPECT_EQ(trim(pages[2]), "Third \\ page");
    // The file reader joins the untrimmed pages with one newline each, and the upper-case suffix
    // must still select the PDF reader.
    EXPECT_EQ(read_text_from_file(write_temp("rfp.PDF", pdf)), pages[0] + "\n" + pages[1] + "\n" + pages[2]);
}

TEST(DocumentReaders, TextFilesAreUtf8WithReplacementAndTheKindFollowsTheNameInAnyCase) {
    // The leading byte order mark is dropped, and both \r\n and a lone \r become \n. \xC3 starts a
    // two-byte sequence but a space follows, so it alone turns into U+FFFD and the space is kept.
    EXPECT_EQ(read_text_from_file(write_temp("notes.txt", "\xEF\xBB\xBFline one\r\nbad \xC3 byte\rend")),
              "line one\nbad \xEF\xBF\xBD byte\nend");
    // A name without a suffix is read as plain text.
    EXPECT_EQ(read_text_from_file(write_temp("no-suffix", "plain")), "plain");

    DocxWriter w;
    w.add_paragraph("first");
    w.add_paragraph("second");
    EXPECT_EQ(read_text_from_file(write_temp("Upper.DOCX", w.to_bytes())), "first\nsecond");
    EXPECT_EQ(read_text_from_bytes(w.to_bytes(), ".Docx"), "first\nsecond");
    // A Word document sent as text is not unpacked.
    EXPECT_NE(read_text_from_bytes(w.to_bytes(), ".txt"), "first\nsecond");

    // A file that cannot be found raises the same exception type as a damaged one, so callers need
    // one handler.
    EXPECT_THROW(read_text_from_file(testsupport::temp_home() / "missing.pdf"), DocumentReadError);
}

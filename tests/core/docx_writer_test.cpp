/*
 * Builds documents in memory with DocxWriter, runs the shared structure check on the resulting
 * bytes, then looks for exact XML fragments and reads the text back with read_docx_paragraphs. The
 * fragments pin style ids, run formatting and picture sizes, while the read-back shows that the
 * text survives the trip. Small hand-made image headers stand in for real pictures. Only the last
 * test goes through the disk.
 */
#include "core/documents/docx_writer.h"

#include "core/documents/docx_reader.h"
#include "docx_check.h"
#include "temp_home.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mireldev;

namespace {

// A PNG header is all the writer reads: signature, IHDR length, type, size.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The explicit lengths keep the zero bytes, which would end a plain C string. 0x0d is 13: four
    // bytes each for width and height plus the five added at the end.
    b += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (std::uint32_t v : {w, h}) {
        // The most significant byte goes first: 800 is 0x320 and becomes 00 00 03 20.
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
    }
    b += std::string("\x08\x02\0\0\0", 5);
    return b;
}

// Returns a copy, because the unzipped map is a temporary. A missing part reads as an empty
// string, so no fragment is found in it.
std::string document_xml(const std::string& bytes) { return docxcheck::unzip(bytes)["word/document.xml"]; }

}  // namespace

TEST(DocxWriter, WritesEveryBlockKindAsAStructurallySoundPackage) {
    DocxWriter doc;
    doc.set_title("Board <report> & more");
    doc.add_heading("Capital Development \xE2\x80\x94 Board Report", 0);
    doc.add_heading("Executive KPI Summary", 1);
    doc.add_heading("Grants (Engine 3) Gap", 2);
    doc.add_paragraph({DocxRun{"Bold ", true, false}, DocxRun{"italic", false, true}, DocxRun{" plain"}});
    doc.add_paragraph();
    doc.add_table({{"Engine", "Base Year"}, {"Grants", "$1,000"}, {"short row"}}, DOCX_LIGHT_GRID_ACCENT_1);
    // At 914400 units to the inch, 6.2 inches is 5669280, and the 800 by 400 picture makes the
    // height half of that, 2834640.
    doc.add_picture(png_header(800, 400), 6.2);
    // A body may not end in a table, so the writer has to put an empty paragraph after this one.
    // With the empty paragraph and the picture's own paragraph above, that accounts for the three
    // empty strings at the end of the reader's list.
    doc.add_table({{"a", "b"}}, "No Such Style", false);  // last block: a table

    const std::string bytes = doc.to_bytes();
    docxcheck::check_structure(bytes);

    const std::string xml = document_xml(bytes);
    EXPECT_NE(xml.find(R"(<w:pStyle w:val="Title"/>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<w:pStyle w:val="Heading1"/>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<w:pStyle w:val="Heading2"/>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Bold </w:t>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<w:rPr><w:i/></w:rPr><w:t xml:space="preserve">italic</w:t>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<w:tblStyle w:val="LightGrid-Accent1"/>)"), std::string::npos);
    EXPECT_NE(xml.find(R"(<w:tblStyle w:val="TableGrid"/>)"), std::string::npos);  // unknown name falls back
    // 6.2 inches wide, aspect 2:1 kept.
    EXPECT_NE(xml.find(R"(<wp:extent cx="5669280" cy="2834640"/>)"), std::string::npos);

    auto parts = docxcheck::unzip(bytes);
    EXPECT_EQ(parts["word/media/image1.png"], png_header(800, 400));
    EXPECT_NE(parts["docProps/core.xml"].find("Board &lt;report&gt; &amp; more"), std::string::npos);
    EXPECT_NE(parts["word/styles.xml"].find(R"(<w:name w:val="Light Grid Accent 1"/>)"), std::string::npos);

    // The reader sees body paragraphs only (not table cells).
    EXPECT_EQ(read_docx_paragraphs(bytes),
              (std::vector<std::string>{"Capital Development \xE2\x80\x94 Board Report", "Executive KPI Summary",
                                        "Grants (Engine 3) Gap", "Bold italic plain", "", "", ""}));
}

TEST(DocxWriter, TextThatXmlCannotHoldStillGivesAWellFormedDocument) {
    DocxWriter doc;
    // The bell and the nul are dropped, while the invalid byte FF comes back as U+FFFD, which is
    // EF BF BD in UTF-8.
    doc.add_paragraph(std::string("bell\x07 nul") + std::string(1, '\0') + " bad\xFF byte <tag> & \"q\"");
    doc.add_paragraph("line one\nline two\ttabbed\r\n");
    const std::string bytes = doc.to_bytes();
    docxcheck::check_structure(bytes);
    EXPECT_EQ(read_docx_paragraphs(bytes), (std::vector<std::string>{"bell nul bad\xEF\xBF\xBD byte <tag> & \"q\"",
                                                                     "line one\nline two\ttabbed\n"}));
}

TEST(DocxWriter, RejectsAPictureThatIsNotOneAndKeepsTheDocumentUnchanged) {
    DocxWriter doc;
    doc.add_paragraph("before");
    // An unknown signature, a zero pixel width and a zero display width must each throw before
    // anything is added: the package built afterwards may hold neither a drawing nor an image
    // part.
    EXPECT_THROW(doc.add_picture("GIF89a not supported", 6.2), DocxError);
    EXPECT_THROW(doc.add_picture(png_header(0, 10), 6.2), DocxError);
    EXPECT_THROW(doc.add_picture(png_header(10, 10), 0.0), DocxError);
    const std::string bytes = doc.to_bytes();
    docxcheck::check_structure(bytes);
    EXPECT_EQ(document_xml(bytes).find("w:drawing"), std::string::npos);
    EXPECT_EQ(docxcheck::unzip(bytes).count("word/media/image1.png"), 0u);
}

TEST(DocxWriter, ReadsJpegSizeForScaling) {
    // SOI, an APP0 segment, then SOF0 with height 300 and width 600.
    std::string jpeg = "\xFF\xD8";
    // The segment length 00 04 counts itself and two more bytes. The writer has to step over this
    // segment to reach the frame header that holds the size.
    jpeg += std::string("\xFF\xE0\x00\x04\x00\x00", 6);
    // Height comes before width here: 01 2C is 300 and 02 58 is 600. At 2 inches wide that gives
    // 1828800 by 914400; with the two swapped, the height would be 3657600.
    jpeg += std::string("\xFF\xC0\x00\x11\x08\x01\x2C\x02\x58\x03", 10) + std::string(12, '\0');
    DocxWriter doc;
    doc.add_picture(jpeg, 2.0);
    const std::string bytes = doc.to_bytes();
    docxcheck::check_structure(bytes);
    EXPECT_NE(document_xml(bytes).find(R"(<wp:extent cx="1828800" cy="914400"/>)"), std::string::npos);
    EXPECT_EQ(docxcheck::unzip(bytes).count("word/media/image1.jpeg"), 1u);
}

TEST(DocxWriter, SaveReplacesAFileAndReportsAnUnwritableFolder) {
    const auto path = testsupport::temp_home() / "out.docx";
    { std::ofstream(path) << "old contents"; }
    DocxWriter doc;
    doc.add_paragraph("new");
    doc.save(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    EXPECT_EQ(read_docx_paragraphs(buf.str()), std::vector<std::string>{"new"});

    // The exception is caught by hand so that its message can be checked for the file name.
    // ADD_FAILURE covers a save that returns normally.
    try {
        doc.save(testsupport::temp_home() / "no-such-folder" / "out.docx");
        ADD_FAILURE() << "no error";
    } catch (const DocumentWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("out.docx"), std::string::npos);
    }
}

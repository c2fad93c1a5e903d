#pragma once
// A small Word (.docx) writer: paragraphs in the Title, Heading 1/2 and Normal
// styles, bold and italic runs, tables with a named table style and PNG/JPEG
// pictures scaled to a width. The package it produces carries its own styles
// part, so Word and LibreOffice open it as it is, without repair.
//
// Text may be any UTF-8: ill-formed bytes become U+FFFD and characters XML
// cannot hold are dropped. A line feed inside a run becomes a line break.
#include "core/documents/document_error.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// A failure to build a Word document (a picture that is not one).
class DocxError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DocxRun {
    std::string text;
    bool bold = false;
    bool italic = false;
};

// Table styles the writer's styles part defines, by their display names.
inline constexpr std::string_view DOCX_TABLE_GRID = "Table Grid";
inline constexpr std::string_view DOCX_LIGHT_GRID_ACCENT_1 = "Light Grid Accent 1";

class DocxWriter final {
public:
    DocxWriter();
    ~DocxWriter();
    DocxWriter(DocxWriter&&) noexcept;
    DocxWriter& operator=(DocxWriter&&) noexcept;
    DocxWriter(const DocxWriter&) = delete;
    DocxWriter& operator=(const DocxWriter&) = delete;

    // Level 0 is the Title style; levels 1 and 2 are Heading 1 and Heading 2
    // (any other level is clamped into 0..2).
    void add_heading(std::string_view text, int level = 1);
    // A Normal paragraph of one plain run ("" gives an empty paragraph).
    void add_paragraph(std::string_view text = {});
    // A Normal paragraph of the given runs.
    void add_paragraph(const std::vector<DocxRun>& runs);
    // A table of plain cell texts. Short rows are padded with empty cells.
    // `style` is a display name; a name the styles part does not define falls
    // back to "Table Grid". `header_row` tells the style to format the first
    // row as a header.
    void add_table(const std::vector<std::vector<std::string>>& rows, std::string_view style = DOCX_TABLE_GRID,
                   bool header_row = true);
    // A picture in its own paragraph, `width_inches` wide with its aspect
    // ratio kept. Throws DocxError (and adds nothing) when the bytes are not a
    // PNG or JPEG image whose size can be read, or the width is not positive.
    void add_picture(std::string image_bytes, double width_inches);

    // Document title stored in the package's core properties.
    void set_title(std::string_view title);

    // The whole package as bytes.
    std::string to_bytes() const;
    // Writes the package to `path`, replacing an existing file in one step.
    // Throws DocumentWriteError with the file system's reason on failure.
    void save(const std::filesystem::path& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace mireldev

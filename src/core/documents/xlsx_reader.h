#pragma once
// Reads the values of one worksheet of an .xlsx workbook: the values that
// formulas last computed (never the formulas), shared and inline strings,
// numbers, booleans and error cells. Dates and styles are not interpreted.
//
// Workbooks come from strangers: the package and every part are size-capped
// while decompressing and DTDs are refused, as for Word documents.
#include "core/documents/document_error.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

struct XlsxCell {
    enum class Kind { Number, Text, Boolean, Error };
    Kind kind = Kind::Text;
    double number = 0.0;  // Number and Boolean (1 or 0)
    std::string text;     // Text, and the code of an Error ("#DIV/0!")
};

struct XlsxSheet {
    std::string name;
    // Cell address in capitals ("C17") -> value; empty cells, and formulas
    // with no computed value, are absent.
    std::map<std::string, XlsxCell, std::less<>> cells;

    const XlsxCell* at(std::string_view address) const;
};

// The sheet named `preferred` (exact name) when the workbook has one, else the
// first sheet in the workbook's order. With `only` not empty, just those cell
// addresses are kept (a hostile sheet of millions of cells costs nothing).
// Throws DocumentReadError, worded for the user, when the bytes are not a
// workbook or are damaged (a row or cell beyond XFD1048576 included) or too
// large. Shared strings are read only when a kept cell holds one.
XlsxSheet read_xlsx_sheet(std::string_view bytes, std::string_view preferred,
                          const std::vector<std::string>& only = {});

// Reads the file first; a missing or unreadable file throws DocumentReadError.
XlsxSheet read_xlsx_sheet_file(const std::filesystem::path& path, std::string_view preferred,
                               const std::vector<std::string>& only = {});

}  // namespace mireldev

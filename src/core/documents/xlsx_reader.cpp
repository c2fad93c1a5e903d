/*
 * Reads the cell values of one worksheet from an .xlsx package into a map keyed by address. The
 * workbook part lists the sheets and the relationships part gives their locations; the chosen
 * sheet is then walked row by row, and each cell is converted according to its type attribute.
 * Addresses pass through normal_address on the way in and on lookup, so "c17" and "C17" meet at
 * the same key. Row and column positions are carried along the walk because a file may leave them
 * out. Damage that would make a value wrong raises DocumentReadError instead of yielding a guess.
 */
#include "core/documents/xlsx_reader.h"

#include "core/documents/text_decode.h"
#include "core/documents/zip_package.h"
#include "core/storage/storage.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <system_error>

namespace mireldev {

namespace {

using ooxml::local_name;

constexpr std::string_view kDamaged = "The workbook is damaged or is not an .xlsx file.";

// A worksheet's own bounds: rows 1 to 1,048,576, columns A to XFD. Nothing
// past them can be real, and keeping row and column within them keeps the
// counting below from overflowing.
constexpr long MAX_ROWS = 1'048'576;
constexpr long MAX_COLUMNS = 16'384;
constexpr std::string_view kRowBeyond =
    "The workbook is damaged: a row lies beyond the last row of a worksheet (1,048,576).";
constexpr std::string_view kCellBeyond =
    "The workbook is damaged: a cell lies beyond the last row or column of a worksheet (XFD1048576).";

// Compares names without their namespace prefix, since producers choose prefixes freely. Returns
// the first match or an empty node, whose children and text are empty too, so callers may chain
// without a check.
pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
    for (auto c : parent.children()) {
        if (c.type() == pugi::node_element && local_name(c) == name) return c;
    }
    return {};
}

// The text of a string item (<si> or <is>): its own <t>, or the <t> of each
// rich-text run; phonetic hints (<rPh>) are not part of the text.
std::string string_item_text(const pugi::xml_node& item) {
    std::string text;
    for (auto c : item.children()) {
        if (c.type() != pugi::node_element) continue;
        const auto name = local_name(c);
        if (name == "t") {
            text += c.text().get();
        } else if (name == "r") {
            if (auto t = child_named(c, "t")) text += t.text().get();
        }
    }
    return utf8_repair(text);
}

// A part named by a relationship target, relative to "xl/" unless absolute.
std::string part_path(std::string_view target) {
    // From "worksheets/sheet1.xml" this makes "xl/worksheets/sheet1.xml", from
    // "/xl/worksheets/sheet1.xml" the same, and from "../custom/a.xml" it makes "custom/a.xml".
    std::string path;
    if (!target.empty() && target.front() == '/') {
        path = std::string(target.substr(1));
    } else {
        path = "xl/" + std::string(target);
    }
    // Resolve "./" and "../" segments.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg == "..") {
            // A ".." at the root is ignored, so the path cannot climb above the package.
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return join(parts, "/");
}

// Column letters and row number of a reference such as "c17" -> "C17"; empty
// when it is not one.
std::string normal_address(std::string_view ref) {
    std::string out;
    std::size_t i = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(ref[i])));
        ++i;
    }
    const std::size_t letters = out.size();
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i]))) out += ref[i++];
    // Refuses letters alone, digits alone, and leftovers as in "A1:B2" or "$A$1". The limit of
    // three letters also bounds column_number, whose largest result is then 18,278 for "ZZZ".
    // Whether the cell fits on a sheet is left to within_sheet.
    if (letters == 0 || letters > 3 || out.size() == letters || i != ref.size()) return {};
    return out;
}

std::string column_letters(long col) {  // 1-based
    std::string s;
    while (col > 0) {
        // Column letters have no zero digit, hence the subtraction before each division: 28 gives
        // 'B' with 1 left over, then 'A', so "AB".
        const long r = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

long column_number(std::string_view address) {
    long col = 0;
    for (const char c : address) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        // The reverse of column_letters: "AB" is 1 * 26 + 2 = 28.
        col = col * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
    }
    return col;
}

// A row's `r`, or `fallback` when it is absent or not a positive number. A
// number too large for a long is past the last row, not a reason to guess.
long row_attribute(std::string_view text, long fallback) {
    long v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Trailing characters, as in "12x", end here. An overflowing number still consumes all its
    // digits, so it reaches the range test below. An empty attribute passes this test but fails
    // the last one and gives the fallback.
    if (ptr != text.data() + text.size()) return fallback;
    if (ec == std::errc::result_out_of_range) return MAX_ROWS + 1;
    return ec == std::errc() && v > 0 ? v : fallback;
}

// Whether a normal address lies within the last row and column.
bool within_sheet(std::string_view address) {
    if (column_number(address) > MAX_COLUMNS) return false;
    // Needs a result of normal_address, which has at least one digit; without one, substr would
    // throw.
    const std::string_view digits = address.substr(address.find_first_of("0123456789"));
    long row = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    return ec == std::errc() && row <= MAX_ROWS;
}

struct SheetRef {
    std::string name;
    std::string path;
};

// The workbook's sheets in order, each with the part that holds it.
std::vector<SheetRef> workbook_sheets(const ooxml::ZipPackage& package) {
    bool found = false;
    const auto workbook = package.read_xml("xl/workbook.xml", found);
    if (!found) throw DocumentReadError("The file is not an Excel workbook (.xlsx): it has no workbook part.");
    // `found` is not tested after this read: without relationships no target matches, and each
    // sheet gets its path by position below.
    const auto rels_doc = package.read_xml("xl/_rels/workbook.xml.rels", found);
    std::map<std::string, std::string, std::less<>> targets;
    for (auto rel : rels_doc.document_element().children()) {
        if (local_name(rel) == "Relationship") targets[rel.attribute("Id").value()] = rel.attribute("Target").value();
    }
    std::vector<SheetRef> sheets;
    const auto sheets_node = child_named(workbook.document_element(), "sheets");
    int position = 0;
    for (auto sheet : sheets_node.children()) {
        if (sheet.type() != pugi::node_element || local_name(sheet) != "sheet") continue;
        // Only sheet elements are counted, so other nodes do not shift the fallback file names.
        ++position;
        std::string rid;
        for (auto attr : sheet.attributes()) {
            const std::string_view name = attr.name();
            // The prefix of the relationship id may differ between producers, so any name ending
            // in ":id" is accepted. "sheetId" has no colon and does not match.
            if (name == "r:id" || (name.size() > 3 && name.substr(name.size() - 3) == ":id")) rid = attr.value();
        }
        std::string path;
        if (auto it = targets.find(rid); it != targets.end()) {
            path = part_path(it->second);
        } else {
            // Producers that skip the relationships part name sheets by position.
            path = "xl/worksheets/sheet" + std::to_string(position) + ".xml";
        }
        sheets.push_back({utf8_repair(sheet.attribute("name").value()), std::move(path)});
    }
    if (sheets.empty()) throw DocumentReadError("The workbook has no worksheets.");
    return sheets;
}

std::vector<std::string> shared_strings(const ooxml::ZipPackage& package) {
    bool found = false;
    const auto doc = package.read_xml("xl/sharedStrings.xml", found);
    std::vector<std::string> out;
    if (!found) return out;
    for (auto si : doc.document_element().children()) {
        // Every item is added, even an empty one, because cells refer to these texts by position.
        // A workbook without this part gives an empty list, which is an error only once a cell
        // points into it.
        if (si.type() == pugi::node_element && local_name(si) == "si") out.push_back(string_item_text(si));
    }
    return out;
}

}  // namespace

const XlsxCell* XlsxSheet::at(std::string_view address) const {
    // A malformed address normalizes to "", which is never stored as a key, so the result is
    // nullptr. A returned pointer refers into `cells` and lasts no longer than the sheet.
    const auto it = cells.find(normal_address(address));
    return it == cells.end() ? nullptr : &it->second;
}

XlsxSheet read_xlsx_sheet(std::string_view bytes, std::string_view preferred, const std::vector<std::string>& only) {
    const ooxml::ZipPackage package(bytes, "The workbook", std::string(kDamaged));
    const auto sheets = workbook_sheets(package);
    const auto chosen =
        std::find_if(sheets.begin(), sheets.end(), [&](const SheetRef& s) { return s.name == preferred; });
    // Falls back to the first sheet when no name matches exactly. front() is valid because
    // workbook_sheets throws on an empty list.
    const SheetRef& ref = chosen != sheets.end() ? *chosen : sheets.front();

    std::set<std::string, std::less<>> wanted;
    // An empty `only` leaves this set empty, which means every cell is wanted. An entry that is
    // not an address becomes "" and matches no cell.
    for (const auto& a : only) wanted.insert(normal_address(a));

    bool found = false;
    const auto doc = package.read_xml(ref.path, found);
    if (!found) throw DocumentReadError("The workbook is damaged: the sheet '" + ref.name + "' is missing.");
    // Read at the first wanted cell that needs one: a huge part costs nothing
    // when the cells asked for are numbers.
    std::optional<std::vector<std::string>> strings;

    XlsxSheet sheet;
    sheet.name = ref.name;
    const auto data = child_named(doc.document_element(), "sheetData");
    long row_number = 0;
    for (auto row : data.children()) {
        if (row.type() != pugi::node_element || local_name(row) != "row") continue;
        // A row without a usable number follows the one before it: after row 5 comes 6.
        row_number = row_attribute(row.attribute("r").value(), row_number + 1);
        if (row_number > MAX_ROWS) throw DocumentReadError(std::string(kRowBeyond));
        long col = 0;
        for (auto c : row.children()) {
            if (c.type() != pugi::node_element || local_name(c) != "c") continue;
            std::string address = normal_address(c.attribute("r").value());
            if (address.empty()) {
                // A cell without a usable address sits one column right of the previous cell:
                // after C17 comes D17.
                address = column_letters(col + 1) + std::to_string(row_number);
            }
            if (!within_sheet(address)) throw DocumentReadError(std::string(kCellBeyond));
            // Set before the filter below, so that skipped cells still move the position along for
            // a later cell without an address.
            col = column_number(address);
            if (!wanted.empty() && !wanted.count(address)) continue;

            const std::string_view type = c.attribute("t").value();
            const auto v = child_named(c, "v");
            XlsxCell cell;
            // Has to come before the test for an empty `v`, because inline text sits in `is` and
            // such a cell would otherwise be dropped as blank.
            if (type == "inlineStr") {
                const auto is = child_named(c, "is");
                if (!is) continue;
                cell.text = string_item_text(is);
            } else if (!v || trim(v.text().get()).empty()) {
                // An empty (styled) cell, or a formula never computed: script
                // libraries write formulas with an empty cached value.
                continue;
            } else if (type == "s") {
                const std::string raw = trim(v.text().get());
                std::size_t index = 0;
                const auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), index);
                if (!strings) strings = shared_strings(package);
                // The index counts from 0, so one equal to the list's size is already out of
                // range.
                if (ec != std::errc() || ptr != raw.data() + raw.size() || index >= strings->size()) {
                    throw DocumentReadError("The workbook is damaged: a cell refers to a missing text.");
                }
                cell.text = (*strings)[index];
            } else if (type == "str" || type == "d") {
                cell.text = utf8_repair(v.text().get());
            } else if (type == "b") {
                cell.kind = XlsxCell::Kind::Boolean;
                cell.number = trim(v.text().get()) == "1" ? 1.0 : 0.0;
            } else if (type == "e") {
                cell.kind = XlsxCell::Kind::Error;
                cell.text = utf8_repair(v.text().get());
            } else {
                // Cells with no type, or a type not handled above, are read as numbers. Styles are
                // not consulted, so a date stored as a serial number comes back as that number.
                const auto number = parse_decimal(v.text().get());
                if (!number) throw DocumentReadError("The workbook is damaged: cell " + address + " is not a number.");
                cell.kind = XlsxCell::Kind::Number;
                cell.number = *number;
            }
            // When an address occurs twice, the later cell replaces the earlier one.
            sheet.cells[address] = std::move(cell);
        }
    }
    return sheet;
}

XlsxSheet read_xlsx_sheet_file(const std::filesystem::path& path, std::string_view preferred,
                               const std::vector<std::string>& only) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Checked before reading, so an oversized file is never loaded into memory. If the size cannot
    // be determined, read_file goes ahead and its own message is reported on failure.
    if (!ec && size > ooxml::MAX_FILE_BYTES) {
        throw DocumentReadError("The workbook is too large to read (over " +
                                std::to_string(ooxml::MAX_FILE_BYTES >> 20) + " MB).");
    }
    std::string bytes;
    std::string error;
    if (!read_file(path, bytes, error)) throw DocumentReadError(error);
    return read_xlsx_sheet(bytes, preferred, only);
}

}  // namespace mireldev

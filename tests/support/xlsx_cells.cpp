/*
 * Turns the first sheet of an .xlsx archive into rows of strings. The shared strings are read
 * first, because cells of type s hold only an index into them; then the row elements are walked in
 * document order. Elements are matched by local name, so a namespace prefix makes no difference.
 * An archive that cannot be opened gives no rows.
 */
#include "xlsx_cells.h"

#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <zip.h>

namespace testsupport {

namespace {
std::string entry(zip_t* z, const char* name) {
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f) return {};
    std::string out;
    char buf[8192];
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
    return out;
}

std::string local(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Joins t elements at whatever depth, so a string split into formatted runs comes back whole.
std::string all_text(const pugi::xml_node& node) {
    std::string out;
    for (const auto& n : node.select_nodes(".//*")) {
        if (local(n.node().name()) == "t") out += n.node().text().get();
    }
    return out;
}

// Base 26 with A as 1, stopping at the row number: AB12 gives 1 * 26 + 2 = 28, returned as index
// 27.
int column_index(const std::string& ref) {
    int col = 0;
    for (char c : ref) {
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + (c - 'A' + 1);
    }
    return col - 1;
}
}  // namespace

std::vector<std::vector<std::string>> read_xlsx_rows(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!z) return {};
    std::vector<std::string> shared;
    pugi::xml_document ss;
    if (ss.load_string(entry(z, "xl/sharedStrings.xml").c_str())) {
        for (const auto& si : ss.document_element().children()) {
            if (local(si.name()) == "si") shared.push_back(all_text(si));
        }
    }
    pugi::xml_document sheet;
    sheet.load_string(entry(z, "xl/worksheets/sheet1.xml").c_str());
    zip_close(z);
    std::vector<std::vector<std::string>> rows;
    for (const auto& x : sheet.select_nodes("//*")) {
        const pugi::xml_node row = x.node();
        if (local(row.name()) != "row") continue;
        std::vector<std::string> cells;
        for (const auto& c : row.children()) {
            if (local(c.name()) != "c") continue;
            const int col = column_index(c.attribute("r").value());
            // The XML may leave out cells: a row with only A1 and C1 gets three entries, the
            // middle one empty.
            if (col >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(col) + 1);
            const std::string type = c.attribute("t").value();
            std::string value;
            if (type == "s") {
                for (const auto& v : c.children()) {
                    if (local(v.name()) == "v") value = shared.at(std::stoul(v.text().get()));
                }
            } else if (type == "inlineStr") {
                value = all_text(c);
            } else {
                for (const auto& v : c.children()) {
                    if (local(v.name()) == "v") value = v.text().get();
                }
            }
            cells[static_cast<std::size_t>(col)] = value;
        }
        // Rows are appended as they come, so a row number the sheet skips leaves no empty row
        // here.
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace testsupport

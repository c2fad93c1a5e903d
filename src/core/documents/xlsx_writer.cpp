#include "core/documents/xlsx_writer.h"

#include "core/util/utf8.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>
#include <xlsxwriter.h>

namespace mireldev {

namespace {
// Excel refuses longer cell texts; libxlsxwriter would drop the cell instead.
constexpr std::size_t MAX_CELL_CHARS = 32767;

std::string cell_text(const Json& row, std::string_view key) {
    std::string text;
    if (row.is_object()) {
        auto it = row.find(key);
        if (it != row.end() && !it->is_null()) text = it->is_string() ? it->get<std::string>() : dump_compact(*it);
    }
    if (text.size() > MAX_CELL_CHARS) text = utf8_left(text, MAX_CELL_CHARS);
    return text;
}
}  // namespace

double xlsx_column_width(std::size_t characters) {
    // A little room for the bold titles and the cell margins.
    return static_cast<double>(std::clamp<std::size_t>(characters + 2, XLSX_MIN_WIDTH, XLSX_MAX_WIDTH));
}

XlsxWriteResult write_rows_xlsx(const std::filesystem::path& path, const Json& rows,
                                std::span<const std::string_view> columns) {
    XlsxWriteResult result;
    // libxlsxwriter takes the name as UTF-8, with the platform's separators.
    const std::string native = utf8_path(std::filesystem::path(path).make_preferred());
    lxw_workbook* book = workbook_new(native.c_str());
    if (!book) {
        result.error = "Could not start the workbook.";
        return result;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Export");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // Each column as wide as its longest line of text, within limits, so that
    // nothing is cut to Excel's default of about nine characters.
    std::vector<std::size_t> widest(columns.size(), 0);
    const auto measure = [&widest](std::size_t column, const std::string& text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            widest[column] = std::max(widest[column], utf8_length(std::string_view(text).substr(start, end - start)));
            start = end + 1;
        }
    };
    lxw_col_t col = 0;
    for (const auto name : columns) {
        const std::string title(name);
        measure(col, title);
        worksheet_write_string(sheet, 0, col++, title.c_str(), bold);
    }
    lxw_row_t r = 1;
    if (rows.is_array()) {
        for (const auto& row : rows) {
            col = 0;
            for (const auto name : columns) {
                const std::string text = cell_text(row, name);
                if (!text.empty()) {
                    measure(col, text);
                    worksheet_write_string(sheet, r, col, text.c_str(), nullptr);
                }
                ++col;
            }
            ++r;
        }
    }
    for (std::size_t c = 0; c < widest.size(); ++c) {
        const auto index = static_cast<lxw_col_t>(c);
        worksheet_set_column(sheet, index, index, xlsx_column_width(widest[c]), nullptr);
    }
    // The titles stay in view while scrolling, and on every printed page.
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 0, 0);
    errno = 0;
    const lxw_error err = workbook_close(book);
    const int sys = errno;
    if (err == LXW_NO_ERROR) {
        result.ok = true;
        return result;
    }
    result.locked = err == LXW_ERROR_CREATING_XLSX_FILE && (sys == EACCES || sys == EPERM || sys == EBUSY);
    result.error = lxw_strerror(err);
    if (sys != 0) result.error += " (" + std::generic_category().message(sys) + ")";
    return result;
}

}  // namespace mireldev

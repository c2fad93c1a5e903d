// libxlsxwriter's functions that the export calls, each forwarding to
// libxlsxwriter opened on first use (see core/platform/on_demand_library.h):
// linked, it brings libcrypto to every start. A call this file lacks fails to
// link, rather than loading libxlsxwriter at start.
#ifndef _WIN32
#include "core/platform/on_demand_library.h"

#include <xlsxwriter.h>

namespace {

constinit mireldev::platform::OnDemandLibrary g_xlsxwriter(MIRELDEV_XLSXWRITER_LIBRARY);

}  // namespace

// Each forwarder looks its target up once.
#define MIRELDEV_XLSXWRITER(name) static const auto real = g_xlsxwriter.function<decltype(&::name)>(#name)

extern "C" {

lxw_workbook* workbook_new(const char* filename) {
    MIRELDEV_XLSXWRITER(workbook_new);
    return real(filename);
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname) {
    MIRELDEV_XLSXWRITER(workbook_add_worksheet);
    return real(workbook, sheetname);
}

lxw_format* workbook_add_format(lxw_workbook* workbook) {
    MIRELDEV_XLSXWRITER(workbook_add_format);
    return real(workbook);
}

lxw_error workbook_close(lxw_workbook* workbook) {
    MIRELDEV_XLSXWRITER(workbook_close);
    return real(workbook);
}

void format_set_bold(lxw_format* format) {
    MIRELDEV_XLSXWRITER(format_set_bold);
    real(format);
}

lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                                 lxw_format* format) {
    MIRELDEV_XLSXWRITER(worksheet_write_string);
    return real(worksheet, row, col, string, format);
}

lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format* format) {
    MIRELDEV_XLSXWRITER(worksheet_set_column);
    return real(worksheet, first_col, last_col, width, format);
}

void worksheet_freeze_panes(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col) {
    MIRELDEV_XLSXWRITER(worksheet_freeze_panes);
    real(worksheet, row, col);
}

lxw_error worksheet_repeat_rows(lxw_worksheet* worksheet, lxw_row_t first_row, lxw_row_t last_row) {
    MIRELDEV_XLSXWRITER(worksheet_repeat_rows);
    return real(worksheet, first_row, last_row);
}

char* lxw_strerror(lxw_error error_num) {
    MIRELDEV_XLSXWRITER(lxw_strerror);
    return real(error_num);
}

}  // extern "C"
#endif

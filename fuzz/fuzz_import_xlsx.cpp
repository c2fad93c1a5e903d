// fuzz-seeds:
// A capital workbook chosen by the user: any bytes must give levers or a
// readable error, never a crash or a hang.
#include "core/capital/capital_model.h"
#include "core/documents/document_error.h"
#include "core/documents/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)mireldev::capital::import_from_xlsx_bytes(bytes);
    } catch (const mireldev::DocumentReadError&) {
    }
    try {
        (void)mireldev::read_xlsx_sheet(bytes, "Assumptions");
    } catch (const mireldev::DocumentReadError&) {
    }
    return 0;
}

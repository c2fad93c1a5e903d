// fuzz-seeds: grantsgov usaspending
// Every deadline and amount in the program goes through these two readers.
#include "core/util/amounts.h"
#include "core/util/dates.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)mireldev::parse_date(text);
    (void)mireldev::parse_amount(text);
    return 0;
}

#pragma once
// Reading the money amounts of the program: award ceilings, requested and
// awarded sums. Nothing here throws on any text.
#include "core/util/json.h"

#include <string_view>

namespace mireldev {

// The first run of digits, commas and full stops, commas removed, read as a
// decimal number; 0 when there is none or it does not read as a number.
double parse_amount(std::string_view text);
// Null gives 0; a number is read from its text form.
double parse_amount_value(const Json& value);

}  // namespace mireldev

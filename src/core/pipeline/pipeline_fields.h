#pragma once
// Reading the typed fields of a pipeline entry. Every deadline and amount the
// pipeline code uses goes through these two, so the shared text parsers are
// called from exactly one place.
#include "core/util/json.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace mireldev {

// The date of a deadline text, or nothing when it is not a readable date.
std::optional<std::chrono::year_month_day> read_deadline(std::string_view text);

// The amount in an amount text; 0 when nothing can be read.
double read_amount(std::string_view text);

}  // namespace mireldev

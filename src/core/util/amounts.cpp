/*
 * Turns loosely written money text into a double by cutting out its first number-like run and
 * parsing that strictly; text and JSON numbers both end up in parse_amount, where 0 stands for
 * unreadable input.
 */
#include "core/util/amounts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace mireldev {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string number_text(const Json& value) {
    // Unsigned is tested first because is_number_integer is true for unsigned values too, and one
    // above the int64_t range would not survive the signed read.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    return value.dump();
}

}  // namespace

double parse_amount(std::string_view text) {
    // "$1,200.50 max" leaves the run "1200.50"; "1.2.3" is one run with two stops and gives 0.
    const auto is_run_char = [](char c) { return is_digit(c) || c == ',' || c == '.'; };
    const auto first = std::find_if(text.begin(), text.end(), is_run_char);
    const auto last = std::find_if_not(first, text.end(), is_run_char);
    std::string run;
    for (auto it = first; it != last; ++it) {
        if (*it != ',') run += *it;
    }
    const auto dots = std::count(run.begin(), run.end(), '.');
    const bool has_digit = std::any_of(run.begin(), run.end(), is_digit);
    if (!has_digit || dots > 1) return 0;
    // from_chars ignores the user's locale, unlike strtod under Qt.
    double value = 0;
    const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != run.data() + run.size() || !std::isfinite(value)) return 0;
    return value;
}

double parse_amount_value(const Json& value) {
    if (value.is_string()) return parse_amount(value.get_ref<const std::string&>());
    if (value.is_number()) return parse_amount(number_text(value));
    return 0;
}

}  // namespace mireldev

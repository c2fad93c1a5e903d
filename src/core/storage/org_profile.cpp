/*
 * Converts OrgProfile to and from JSON and prints dollar amounts. Reading goes through json_text,
 * so a missing or non-text member becomes an empty string, and only amount_value takes a numeric
 * path with its own range check. The text amount and amount_value are stored and read separately,
 * so neither is derived from the other on load.
 */
#include "core/storage/org_profile.h"

#include <algorithm>
#include <cmath>

namespace mireldev {

void to_json(Json& j, const OrgProfile& p) {
    j = Json::object();
    j["org"] = p.org;
    j["ein"] = p.ein;
    j["location"] = p.location;
    j["contact"] = p.contact;
    j["mission"] = p.mission;
    j["program"] = p.program;
    j["amount"] = p.amount;
    j["amount_value"] = p.amount_value;
    j["years_serving"] = p.years_serving;
    j["annual_budget"] = p.annual_budget;
    j["impact_stats"] = p.impact_stats;
    j["background"] = p.background;
}

void from_json(const Json& j, OrgProfile& p) {
    // Resetting first drops whatever p held before; amount_value then stays 0 unless a finite
    // number is found.
    p = OrgProfile{};
    p.org = json_text(j, "org");
    p.ein = json_text(j, "ein");
    p.location = json_text(j, "location");
    p.contact = json_text(j, "contact");
    p.mission = json_text(j, "mission");
    p.program = json_text(j, "program");
    p.amount = json_text(j, "amount");
    if (j.is_object()) {
        auto it = j.find("amount_value");
        if (it != j.end() && it->is_number()) {
            const double v = it->get<double>();
            // The clamp must come before the cast, because converting an out-of-range double to an
            // integer is undefined. So -5 gives 0, 1e300 gives 100000000, and 2500.75 is cut to
            // 2500.
            if (std::isfinite(v)) p.amount_value = static_cast<std::int64_t>(std::clamp(v, 0.0, 100000000.0));
        }
    }
    p.years_serving = json_text(j, "years_serving");
    p.annual_budget = json_text(j, "annual_budget");
    p.impact_stats = json_text(j, "impact_stats");
    p.background = json_text(j, "background");
}

OrgProfile profile_from_document(const Json& doc) {
    OrgProfile p;
    from_json(json_object(doc, "profile"), p);
    return p;
}

std::string format_money(double value) {
    if (!std::isfinite(value)) return "$0";
    // nearbyint rounds half to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    // A long long ends near 9.22e18, so this bound keeps both the cast and the negation below
    // within range.
    if (std::fabs(rounded) > 9.0e18) return "$0";
    const auto whole = static_cast<long long>(rounded);
    const bool negative = whole < 0;
    std::string digits = std::to_string(negative ? -whole : whole);
    std::string grouped;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        grouped += digits[static_cast<std::size_t>(i)];
        // Counts the digits still to come. For 25000 the comma follows the second digit, where
        // left is 3, giving 25,000.
        const int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) grouped += ',';
    }
    return std::string(negative ? "$-" : "$") + grouped;
}

std::string amount_text(std::int64_t whole_dollars) {
    return whole_dollars == 0 ? std::string{} : format_money(static_cast<double>(whole_dollars));
}

}  // namespace mireldev

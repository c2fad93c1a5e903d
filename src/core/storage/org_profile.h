#pragma once
// The organisation profile and knowledge base stored under `profile`.
#include "core/util/json.h"

#include <cstdint>
#include <string>

namespace mireldev {

struct OrgProfile {
    std::string org;
    std::string ein;
    std::string location;
    std::string contact;
    std::string mission;
    std::string program;
    std::string amount;             // "$25,000", or "" when the amount is 0
    std::int64_t amount_value = 0;  // whole dollars, 0..100,000,000
    std::string years_serving;
    std::string annual_budget;
    std::string impact_stats;
    std::string background;
};

// Always writes all twelve fields, in their fixed order.
void to_json(Json& j, const OrgProfile& p);
// Tolerant: a missing field or one of the wrong type reads as empty / 0.
void from_json(const Json& j, OrgProfile& p);

// The profile stored in `doc`, or an empty one.
OrgProfile profile_from_document(const Json& doc);

// "$" + whole dollars with comma thousands separators, exact halves to the
// even neighbour; "$0" when `value` is not a finite number.
std::string format_money(double value);

// The display text of a default amount: "" for 0, otherwise format_money.
std::string amount_text(std::int64_t whole_dollars);

}  // namespace mireldev

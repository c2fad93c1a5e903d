#pragma once
// Fixed tables of the grant sources: state names and portals, and the
// curated funder leads by program area.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

struct StateName {
    std::string_view code;  // USPS two-letter code
    std::string_view name;  // full English name
};

// The 50 states and the District of Columbia.
extern const std::array<StateName, 51> STATE_NAMES;

// The full name for a state code, or the code itself when it is not a state.
std::string state_name(std::string_view code);

struct StatePortal {
    std::string_view code;
    std::string_view url;  // the state's official grants portal
};

// The states with a known official grants portal.
extern const std::array<StatePortal, 3> STATE_PORTALS;

struct CuratedLead {
    std::string_view source;
    std::string_view title;
    std::string_view funder;
    std::string_view note;
    std::string_view link;  // the funder's (or tool's) public page for the program
};

inline constexpr std::string_view DEFAULT_LEAD_NOTE = "Curated lead - verify eligibility & current cycles";

// Returned first by every curated-lead lookup.
extern const std::array<CuratedLead, 3> GENERAL_LEADS;

struct ProgramCategory {
    std::string_view name;
    std::vector<std::string_view> keywords;  // lower case; some are word stems
    std::vector<CuratedLead> leads;
};

// The 15 program areas, in their fixed order.
extern const std::array<ProgramCategory, 15> PROGRAM_CATEGORIES;

}  // namespace mireldev

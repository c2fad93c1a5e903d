/*
 * Builds the state choices once, on the first call, from the STATE_NAMES table: a blank entry, the
 * codes sorted by state name, then DC, which is held back from the sort.
 */
#include "core/constants.h"

#include "core/sources/source_tables.h"

#include <algorithm>

namespace mireldev {

const std::vector<std::string>& US_STATES() {
    static const std::vector<std::string> states = [] {
        std::vector<StateName> names;
        for (const auto& s : STATE_NAMES) {
            if (s.code != "DC") names.push_back(s);
        }
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        std::vector<std::string> out{""};
        for (const auto& s : names) out.emplace_back(s.code);
        out.emplace_back("DC");
        return out;
    }();
    return states;
}

}  // namespace mireldev

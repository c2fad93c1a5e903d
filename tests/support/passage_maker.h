/*
 * Fills in a Passage from its arguments, approved and untagged unless the caller says otherwise,
 * and returns it by value.
 */
#pragma once
// A library passage for tests, reviewed in June 2026.
#include "core/library/passage.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline mireldev::Passage passage(std::string title, mireldev::SectionKind kind, std::string text, bool approved = true,
                                 std::vector<std::string> tags = {}) {
    mireldev::Passage p;
    p.title = std::move(title);
    p.kind = kind;
    p.text = std::move(text);
    p.approved = approved;
    p.tags = std::move(tags);
    // A constant, so the passage does not depend on the day of the run.
    p.last_reviewed = "2026-06-01";
    return p;
}

}  // namespace testsupport

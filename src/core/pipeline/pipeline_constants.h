#pragma once
// The fixed tables of the grant pipeline: its stages, its columns, the
// required-documents checklist and the "due soon" window.
#include <array>
#include <string_view>

namespace mireldev {

// Pipeline stages, in the order a grant moves through them.
inline constexpr std::array<std::string_view, 5> STAGES{"Interested", "Applying", "Submitted", "Awarded", "Declined"};

// Columns of the pipeline table; each is also the entry's key.
inline constexpr std::array<std::string_view, 7> PIPELINE_COLUMNS{"Title",  "Funder", "Stage", "Deadline",
                                                                  "Amount", "Link",   "Notes"};

// The required documents of an application, in checklist order.
inline constexpr std::array<std::string_view, 13> CHECKLIST_ITEMS{
    "IRS 501(c)(3) determination letter",
    "SAM.gov / UEI registration current",
    "Board of directors list",
    "Organizational operating budget",
    "Project / program budget",
    "Most recent audit or financial statements",
    "IRS Form 990 (most recent)",
    "W-9",
    "Logic model / outcomes plan",
    "Letters of support / partnership",
    "Proof of insurance",
    "Annual report",
    "Authorized rep (AOR) sign-off",
};

// A deadline at most this many days ahead counts as due soon.
inline constexpr int DEADLINE_SOON_DAYS = 14;

}  // namespace mireldev

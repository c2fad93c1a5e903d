/*
 * Holds the fixed data behind state lookups and curated funder leads, plus the one function that
 * turns a state code into a name. full_query uses that function to add the state to the search
 * text. The tables are constant and their texts are views of string literals, which last for the
 * whole run, so concurrent reads need no lock and copied views stay valid. The rows are filled by
 * position, so the order of the struct members in the header decides what each text means.
 */
#include "core/sources/source_tables.h"

namespace mireldev {

// Ordered by state name with the District of Columbia added at the end; state_name scans from the
// front and does not depend on that order. The size is part of the type declared in the header, so
// a new row means changing the number in both places: too many rows do not compile, while too few
// leave rows with empty texts at the end without an error. The header's extern declaration also
// gives this const table external linkage; without it the table would be private to this file.
const std::array<StateName, 51> STATE_NAMES{{
    {"AL", "Alabama"},        {"AK", "Alaska"},        {"AZ", "Arizona"},
    {"AR", "Arkansas"},       {"CA", "California"},    {"CO", "Colorado"},
    {"CT", "Connecticut"},    {"DE", "Delaware"},      {"FL", "Florida"},
    {"GA", "Georgia"},        {"HI", "Hawaii"},        {"ID", "Idaho"},
    {"IL", "Illinois"},       {"IN", "Indiana"},       {"IA", "Iowa"},
    {"KS", "Kansas"},         {"KY", "Kentucky"},      {"LA", "Louisiana"},
    {"ME", "Maine"},          {"MD", "Maryland"},      {"MA", "Massachusetts"},
    {"MI", "Michigan"},       {"MN", "Minnesota"},     {"MS", "Mississippi"},
    {"MO", "Missouri"},       {"MT", "Montana"},       {"NE", "Nebraska"},
    {"NV", "Nevada"},         {"NH", "New Hampshire"}, {"NJ", "New Jersey"},
    {"NM", "New Mexico"},     {"NY", "New York"},      {"NC", "North Carolina"},
    {"ND", "North Dakota"},   {"OH", "Ohio"},          {"OK", "Oklahoma"},
    {"OR", "Oregon"},         {"PA", "Pennsylvania"},  {"RI", "Rhode Island"},
    {"SC", "South Carolina"}, {"SD", "South Dakota"},  {"TN", "Tennessee"},
    {"TX", "Texas"},          {"UT", "Utah"},          {"VT", "Vermont"},
    {"VA", "Virginia"},       {"WA", "Washington"},    {"WV", "West Virginia"},
    {"WI", "Wisconsin"},      {"WY", "Wyoming"},       {"DC", "District of Columbia"},
}};

// Compares the code exactly, with no trimming or change of case: "OH" gives "Ohio", but "oh" comes
// back as "oh". The result is an own string, so it does not depend on the lifetime of the
// argument. With the query "food pantry" and the state "OH", full_query builds "food pantry Ohio"
// from it.
std::string state_name(std::string_view code) {
    for (const auto& s : STATE_NAMES) {
        // The codes are distinct, so the first match is the only one and the scan can stop here.
        if (s.code == code) return std::string(s.name);
    }
    // An unknown code is no error. "PR" is not in the table and comes back as "PR", so full_query
    // still adds it to the search text; an empty code gives an empty string.
    return std::string(code);
}

// The codes are spelled as in STATE_NAMES, in upper case, so one state code can be looked up in
// both tables. The rows follow no alphabetical order. Adding a portal means raising the size here
// and in the header together, as the two declarations must agree.
const std::array<StatePortal, 3> STATE_PORTALS{{
    {"CA", "https://www.grants.ca.gov/"},
    {"OH", "https://grants.ohio.gov/"},
    {"NY", "https://grantsmanagement.ny.gov/"},
}};

namespace {
// Short form that keeps the lead rows below readable; it stands in the fourth place, the note. In
// the program areas, a row with its own note instead points the reader to a state or local body to
// apply through or contact. As a constexpr value it is ready before the vectors in
// PROGRAM_CATEGORIES are built at start-up.
constexpr std::string_view D = DEFAULT_LEAD_NOTE;
// One address shared by three leads, in the addiction, mental health and medical areas. Their
// titles differ, and dedupe_rows compares source and title but not the link, so sharing an address
// does not merge them.
constexpr std::string_view RWJF_GRANTS = "https://www.rwjf.org/en/grants.html";
}  // namespace

// These leads belong to no program area and carry no keywords, so they do not depend on what the
// query is about. Each has its own note because the general wording would not tell the reader what
// to do: two send them to a local organization, and one says that the entry is a research tool and
// not a grant. The last link opens a web search, since there is no single page for all local
// foundations.
const std::array<CuratedLead, 3> GENERAL_LEADS{{
    {"United Way", "Community Impact & program grants (local chapter)", "United Way",
     "Curated lead - apply through your local United Way", "https://www.unitedway.org/find-your-united-way"},
    {"Candid / Foundation Directory", "Foundation prospect research (tool)", "Candid",
     "Curated lead - research tool, not a grant itself", "https://candid.org/find-funding"},
    {"Local Community Foundation", "Community & human-services grants", "Community Foundation (local)",
     "Curated lead - find your regional community foundation",
     "https://www.google.com/search?q=community+foundation+grants+near+me"},
}};

// The first lead of an area matters most, because it alone stands for the area when no keyword
// occurs in the query: 15 first leads and the 3 general ones make 18. Each area therefore needs at
// least one lead. Areas may overlap: "mental health" also contains "health", a keyword of the
// medical area. A funder listed in several areas, such as HRSA, needs a different title in each,
// or dedupe_rows keeps just the first. Keywords must stay in lower case. The vectors are built at
// start-up, so initializers of globals in other files must not read this table.
const std::array<ProgramCategory, 15> PROGRAM_CATEGORIES{{
    {"Food & Hunger",
     {"food", "hunger", "pantry", "meal", "soup kitchen", "nutrition", "grocery", "refriger", "freezer", "cooler",
      "kitchen", "feeding"},
     {
         {"Feeding America", "Network partner & capacity grants", "Feeding America", D,
          "https://www.feedingamerica.org/find-your-local-foodbank"},
         {"USDA (FNS)", "TEFAP / CACFP / community food programs", "U.S. Dept. of Agriculture",
          "Curated lead - often administered via state agency", "https://www.fns.usda.gov/grant-opportunities"},
         {"Walmart Foundation", "Hunger relief & healthy eating grants", "Walmart Foundation", D,
          "https://walmart.org/how-we-give"},
         {"Kroger Co. Foundation", "Zero Hunger | Zero Waste grants", "Kroger Co. Foundation", D,
          "https://www.thekrogercofoundation.com/"},
     }},
    {"Homelessness & Housing",
     {"homeless", "housing", "shelter", "rehous", "rapid rehousing", "supportive housing", "eviction", "transitional",
      "unhoused"},
     {
         {"HUD", "Continuum of Care (CoC) & Emergency Solutions Grants", "U.S. Dept. of Housing & Urban Development",
          "Curated lead - usually applied for via your local CoC",
          "https://www.hud.gov/program_offices/comm_planning/coc"},
         {"Conrad N. Hilton Foundation", "Homelessness initiative grants", "Conrad N. Hilton Foundation", D,
          "https://www.hiltonfoundation.org/programs/homelessness"},
         {"Melville Charitable Trust", "Housing & homelessness solutions", "Melville Charitable Trust", D,
          "https://melvilletrust.org/"},
     }},
    {"Domestic Violence & Anti-Trafficking",
     {"domestic violence", "abuse", "survivor", "intimate partner", "battered", "sexual assault", "victim",
      "trafficking", "exploitation", "human trafficking"},
     {
         {"DOJ Office on Violence Against Women", "OVW grant programs (VAWA)", "U.S. Dept. of Justice (OVW)", D,
          "https://www.justice.gov/ovw/grant-programs"},
         {"Victims of Crime Act (VOCA)", "Victim-services formula grants", "DOJ Office for Victims of Crime",
          "Curated lead - administered by your state VOCA agency", "https://ovc.ojp.gov/grants-funding"},
         {"HHS OTIP", "Office on Trafficking in Persons grants", "HHS Office on Trafficking in Persons", D,
          "https://www.acf.hhs.gov/otip/grants"},
         {"The Mary Kay Foundation", "Domestic violence shelter grants", "The Mary Kay Foundation", D,
          "https://www.marykayfoundation.org/"},
     }},
    {"Addiction & Substance-Use Rehabilitation",
     {"alcohol", "drug", "substance", "addiction", "recovery", "rehabilitation", "rehab", "opioid", "detox",
      "treatment", "sober"},
     {
         {"SAMHSA", "Substance use & recovery grants", "Substance Abuse & Mental Health Services Admin.", D,
          "https://www.samhsa.gov/grants"},
         {"HRSA", "Rural Communities Opioid Response Program", "Health Resources & Services Admin.", D,
          "https://www.hrsa.gov/rural-health/opioid-response"},
         {"State Opioid Response (SOR)", "State-administered opioid/stimulant funds", "State behavioral health agency",
          "Curated lead - apply via your state's SOR program", "https://www.samhsa.gov/grants/grants-dashboard"},
         {"Robert Wood Johnson Foundation", "Health & substance-use programs", "Robert Wood Johnson Foundation", D,
          RWJF_GRANTS},
     }},
    {"Mental & Behavioral Health",
     {"mental health", "behavioral health", "counseling", "trauma", "psychiatric", "suicide", "depression", "therapy",
      "wellness"},
     {
         {"SAMHSA", "Mental health services & block grants", "Substance Abuse & Mental Health Services Admin.", D,
          "https://www.samhsa.gov/grants/block-grants/mhbg"},
         {"HRSA", "Behavioral health workforce & access grants", "Health Resources & Services Admin.", D,
          "https://www.hrsa.gov/behavioral-health"},
         {"Robert Wood Johnson Foundation", "Health & well-being programs", "Robert Wood Johnson Foundation", D,
          RWJF_GRANTS},
     }},
    {"Veterans Services",
     {"veteran", "military", "ssvf", "armed forces", "servicemember"},
     {
         {"VA SSVF", "Supportive Services for Veteran Families", "U.S. Dept. of Veterans Affairs", D,
          "https://www.va.gov/homeless/ssvf/"},
         {"Bob Woodruff Foundation", "Veteran & military family grants", "Bob Woodruff Foundation", D,
          "https://bobwoodrufffoundation.org/grants/"},
     }},
    {"Youth, Children & Family",
     {"youth", "child", "children", "family", "after-school", "afterschool", "mentor", "camp", "juvenile", "teen",
      "kids", "recreation", "boys", "girls", "character"},
     {
         {"DOJ OJJDP", "Juvenile justice & youth-development grants",
          "Office of Juvenile Justice & Delinquency Prevention", D, "https://ojjdp.ojp.gov/funding"},
         {"21st Century Learning Centers", "After-school program funding", "U.S. Dept. of Education",
          "Curated lead - administered by your state education agency",
          "https://oese.ed.gov/offices/office-of-formula-grants/school-support-and-accountability/"
          "21st-century-community-learning-centers/"},
         {"HHS / ACF", "Family & child well-being programs", "Administration for Children & Families", D,
          "https://www.acf.hhs.gov/grants"},
     }},
    {"Senior & Aging Services",
     {"senior", "elderly", "aging", "older adult", "meals on wheels", "retiree"},
     {
         {"Administration for Community Living", "Older Americans Act programs", "HHS / ACL", D,
          "https://acl.gov/grants"},
         {"AARP Foundation", "Grants addressing senior poverty & isolation", "AARP Foundation", D,
          "https://www.aarp.org/aarp-foundation/grants/"},
     }},
    {"Disaster & Emergency Relief",
     {"disaster", "emergency response", "hurricane", "flood", "wildfire", "tornado", "relief", "preparedness",
      "recovery response"},
     {
         {"FEMA", "Emergency Food & Shelter Program + disaster grants", "Federal Emergency Management Agency", D,
          "https://www.fema.gov/grants"},
         {"National VOAD", "Voluntary orgs active in disaster - member funding", "National VOAD", D,
          "https://www.nvoad.org/"},
     }},
    {"Reentry & Correctional Ministry",
     {"reentry", "re-entry", "prison", "correctional", "incarcerat", "ex-offender", "returning citizen", "parole",
      "probation", "jail"},
     {
         {"DOJ Second Chance Act", "Reentry program grants (BJA)", "DOJ Bureau of Justice Assistance", D,
          "https://bja.ojp.gov/program/second-chance-act/overview"},
         {"DOL Reentry Employment", "Reentry Employment Opportunities (REO)", "U.S. Dept. of Labor", D,
          "https://www.dol.gov/agencies/eta/reentry"},
     }},
    {"Employment & Workforce Development",
     {"employment", "workforce", "job training", "job placement", "vocational", "career", "skills", "wioa",
      "apprenticeship"},
     {
         {"DOL Employment & Training", "WIOA & workforce grants", "U.S. Dept. of Labor (ETA)", D,
          "https://www.dol.gov/agencies/eta/grants"},
         {"JPMorgan Chase Foundation", "Jobs & skills / workforce grants", "JPMorgan Chase Foundation", D,
          "https://www.jpmorganchase.com/impact"},
         {"Local Workforce Development Board", "Local WIOA subgrants", "Local Workforce Board",
          "Curated lead - contact your regional workforce board",
          "https://www.careeronestop.org/LocalHelp/WorkforceDevelopment/find-workforce-development-boards.aspx"},
     }},
    {"Education & Literacy",
     {"education", "literacy", "tutoring", "reading", "school", "scholarship", "ged", "esl", "learning"},
     {
         {"Dollar General Literacy Foundation", "Adult, family & summer literacy grants",
          "Dollar General Literacy Foundation", D, "https://www.dgliteracy.org/grant-programs/"},
         {"U.S. Dept. of Education", "Education & literacy programs", "U.S. Dept. of Education", D,
          "https://www.ed.gov/grants-and-programs"},
     }},
    {"Refugee & Immigration Services",
     {"refugee", "immigrant", "immigration", "asylum", "resettlement", "migrant", "newcomer"},
     {
         {"HHS Office of Refugee Resettlement", "Refugee services & resettlement grants", "HHS / ORR", D,
          "https://www.acf.hhs.gov/orr/grants"},
     }},
    {"Health & Medical Services",
     {"health", "medical", "clinic", "dental", "vision", "healthcare", "prescription", "screening", "hygiene"},
     {
         {"HRSA", "Health center & access-to-care grants", "Health Resources & Services Admin.", D,
          "https://www.hrsa.gov/grants"},
         {"Robert Wood Johnson Foundation", "Community health programs", "Robert Wood Johnson Foundation", D,
          RWJF_GRANTS},
     }},
    {"Emergency Financial & Utility Assistance",
     {"utility", "rent", "financial assistance", "emergency assistance", "poverty", "case management", "social service",
      "human service", "energy", "eviction prevention", "basic needs"},
     {
         {"HHS / ACF", "Community Services Block Grant (CSBG)", "Administration for Children & Families", D,
          "https://www.acf.hhs.gov/ocs/programs/csbg"},
         {"LIHEAP", "Low-Income Home Energy Assistance (utility help)", "HHS / state LIHEAP office", D,
          "https://www.acf.hhs.gov/ocs/programs/liheap"},
     }},
}};

}  // namespace mireldev

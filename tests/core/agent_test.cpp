// The agent's planning and ranking prompts and its whole run, against
// loopback grant sources replaying recorded bodies and a loopback model that
// answers plan, rank and draft by the request's system text.
#include "core/agent/agent.h"

#include "agent_model.h"
#include "core/ai/agent_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/ai/llm_client.h"
#include "core/ai/retrieval.h"
#include "core/documents/document_text.h"
#include "core/http/http_session.h"
#include "core/util/utf8.h"
#include "loopback_server.h"
#include "temp_home.h"
#include "test_files.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace mireldev;
using testsupport::AgentModel;
using testsupport::Reply;

namespace {

namespace fs = std::filesystem;

// Each fixture run gets this as its current date, so date-dependent results do not change with the
// machine's clock.
constexpr std::chrono::year_month_day TODAY{std::chrono::year(2026), std::chrono::June, std::chrono::day(15)};
const std::string GOAL = "Walk-in refrigeration for our food pantry in Illinois";
// The same strings register the loopback routes and pick requests out of the server's record, so a
// path that changes has to change here to keep both in step.
const char* const GRANTS_PATH = "/v1/api/search2";
const char* const FETCH_PATH = "/v1/api/fetchOpportunity";
const char* const GRANTWATCH_PATH = "/grant-search";

// The expected prompts spell these values out: the planning prompt uses the location, the ranking
// prompt uses the mission, and both name the program. Editing a field here breaks those
// comparisons.
OrgProfile profile() {
    OrgProfile p;
    p.org = "Corvell Peoria";
    p.location = "Peoria, IL";
    p.program = "food pantry";
    p.mission = "Feeding neighbours in need";
    return p;
}

// Collects log lines in the order they arrive. The callback from fn() holds a pointer to this
// object, so the object must stay in place, neither moved nor destroyed, while a run can still
// log.
struct Lines {
    std::vector<std::string> lines;
    LogFn fn() {
        // The line is copied into a string because the view need not outlive the call.
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
};

// Row i has the title "Grant i" and a fit of 100 - i percent, so the rows are already best first
// and a title tells its row's index. Row 27, for example, has a fit of 73%.
GrantRows numbered_rows(int count) {
    GrantRows rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(make_row("Grants.gov", "Grant " + std::to_string(i), "Funder " + std::to_string(i), "Posted", "",
                                "", "note " + std::to_string(i)));
        rows.back()["Fit"] = std::to_string(100 - i) + "%";
    }
    return rows;
}

std::vector<std::string> titles(const GrantRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(row_text(r, "Title"));
    return out;
}

// The model answers the ranking with the listed rows a test chooses.
AgentModel::Script pick_where(const std::function<bool(const testsupport::ListedRow&)>& wanted, std::size_t most = 99) {
    // The captures are by value because the script runs long after this call has returned. Picks
    // come out in listing order, and rows beyond the limit are skipped. The answer is wrapped in a
    // fenced block, so the array has to be read out of surrounding text.
    return [wanted, most](const AgentModel::Call& call, int) {
        Json picks = Json::array();
        for (const auto& row : testsupport::listed_rows(call.prompt)) {
            if (picks.size() < most && wanted(row)) {
                picks.push_back({{"index", row.index}, {"reason", "Fits " + row.title + "."}});
            }
        }
        return AgentModel::Answer{"```json\n" + picks.dump() + "\n```"};
    };
}

bool from_grants_gov(const testsupport::ListedRow& r) { return r.source == "Grants.gov"; }

// Loopback sources and model, a folder for drafts, and the run's log.
class AgentRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string base = sources.base_url();
        // Starting from the model's own hosts keeps its address in the map; the assignments below
        // add the grant services to it.
        hosts = model.hosts();
        for (const char* key :
             {"grants_gov_api", "grants_gov_attachments", "usaspending_api", "grantwatch", "propublica_api"}) {
            hosts[key] = base;
        }
        // These names end in the reserved .test domain, which does not resolve on the public
        // internet, so a request sent to one by mistake fails instead of reaching a real service.
        hosts["grants_gov_site"] = "https://site.grants.test";
        hosts["usaspending_site"] = "https://site.usaspending.test";
        hosts["propublica_site"] = "https://site.propublica.test";
        hosts["web_search"] = "https://search.test";
        hosts["org_site"] = "https://org.test";
        sources.route_fixture("POST", GRANTS_PATH, "grantsgov/v1-search2-food-security-posted-rows5.json");
        sources.route_fixture("POST", FETCH_PATH, "grantsgov/TRIMMED-v1-fetchOpportunity-357305.json");
        out_dir = testsupport::temp_home() / "agent drafts";
        fs::create_directories(out_dir);
        // A fresh token for each test. It is shared with the environment, so a test or a model
        // script can set it while a run is under way.
        cancel = std::make_shared<std::atomic_bool>(false);
    }

    AgentRequest request(int n, std::string type = "Letter of Inquiry", bool budget = false) const {
        AgentRequest r;
        r.goal = GOAL;
        r.profile = profile();
        r.settings = model.settings();
        r.draft_n = n;
        // With no drafts wanted the folder stays empty, which is how a recommend-only request
        // looks.
        r.out_dir = n > 0 ? out_dir : fs::path();
        r.draft_type = std::move(type);
        r.also_budget = budget;
        return r;
    }

    // Leaving search empty makes the run query the loopback sources itself; a test passes a
    // function to supply the rows directly. The log and the servers' request records add up over
    // several runs within one test, so counts taken after a second run include the first.
    AgentSummary run(const AgentRequest& r, AgentSearchFn search = {}) {
        AgentEnvironment env;
        env.service_hosts = hosts;
        env.log = log.fn();
        env.cancel = cancel;
        env.today = TODAY;
        env.search = std::move(search);
        return run_grant_agent(r, env);
    }

    // Counts since the start of the test, over every run made in it.
    std::size_t fetches() const {
        std::size_t n = 0;
        for (const auto& r : sources.requests()) n += r.path == FETCH_PATH ? 1 : 0;
        return n;
    }
    // Sorted because directory iteration has no defined order. Names are returned as UTF-8 bytes,
    // so they compare equal to names built from titles with accents.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_dir)) {
            const auto u = e.path().filename().u8string();
            names.emplace_back(u.begin(), u.end());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path_of(const std::string& name) const {
        // Going through u8string marks the bytes as UTF-8. A path built from a plain std::string
        // would be read in the platform's narrow encoding, which on Windows can garble accented
        // titles.
        const auto u = (out_dir / fs::path(std::u8string(name.begin(), name.end()))).u8string();
        return std::string(u.begin(), u.end());
    }

    AgentModel model;
    testsupport::LoopbackServer sources;
    Json hosts;
    fs::path out_dir;
    Lines log;
    CancelToken cancel;
};

}  // namespace

// ---- planning ------------------------------------------------------------

TEST(AgentPlan, RepliesAreReadWithEveryFallback) {
    const std::string long_goal = "Kühlraum " + std::string(191, 'x');  // 200 characters, one of them two bytes
    ASSERT_EQ(utf8_length(long_goal), 200u);
    // The fallback is cut by characters, not bytes: the nine characters of "Kühlraum " and 71 x's.
    // A cut at 80 bytes would keep one x fewer, because ü takes two bytes.
    const std::string goal80 = utf8_left(long_goal, 80);
    struct Case {
        std::string reply;
        std::string keywords;
        std::string state;
    };
    // Keywords are trimmed, and a number is turned into text. Blank, null, list or absent
    // keywords, or a reply that is no object, give the shortened goal. The state is trimmed and
    // upper-cased, then kept if it is a known two-letter code: "il" becomes IL, while "XX" and
    // "Illinois" become empty. The two are judged separately, so TX survives even when the
    // keywords fall back.
    const std::vector<Case> cases = {
        {R"({"keywords": "  walk-in cooler  ", "state": " il "})", "walk-in cooler", "IL"},
        {R"({"keywords": "walk-in cooler", "state": "Illinois"})", "walk-in cooler", ""},
        {R"({"keywords": "walk-in cooler", "state": "XX"})", "walk-in cooler", ""},
        {R"({"keywords": "walk-in cooler", "state": null})", "walk-in cooler", ""},
        {R"({"keywords": "walk-in cooler", "state": "dc"})", "walk-in cooler", "DC"},
        {"Here is the search plan you asked for:\n```json\n{\"keywords\": \"cold storage\", \"state\": \"CA\"}\n```",
         "cold storage", "CA"},
        {R"(["food pantry", "cooler"])", goal80, ""},
        {"I could not decide on a search.", goal80, ""},
        {R"({"keywords": 2026, "state": 17})", "2026", ""},
        {R"({"keywords": "   ", "state": "TX"})", goal80, "TX"},
        {R"({"keywords": ["a", "b"]})", goal80, ""},
        {R"({"keywords": null})", goal80, ""},
        {R"({"state": "ny"})", goal80, "NY"},
        {"42", goal80, ""},
    };
    AgentModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The script refers to the current case, so it is valid during this pass alone; the next
        // pass installs its own.
        model.plan = [&c](const AgentModel::Call&, int) { return AgentModel::Answer{c.reply}; };
        Lines log;
        const SearchPlan plan = plan_search(model.settings(), long_goal, profile(), nullptr, log.fn(), model.hosts());
        EXPECT_EQ(plan.keywords, c.keywords);
        EXPECT_EQ(plan.state, c.state);
        // Planning logs this one line itself. The "Plan -> ..." line that follows in a full run
        // comes from the caller.
        EXPECT_EQ(log.lines, std::vector<std::string>{"Planning the search..."});
    }
    // The model records the calls of all the cases, and the last stands for them all because the
    // goal and profile never change. The prompt carries the full 200-character goal; the cut to 80
    // applies to fallback keywords alone.
    const auto call = model.calls("plan").back();
    EXPECT_EQ(call.max_tokens, 300);
    EXPECT_EQ(call.prompt,
              "Organization: Corvell Peoria in Peoria, IL. Program area: food pantry.\n"
              "Grant-seeking goal (preserve its specific subject): " +
                  long_goal);
    // The reply reader looks for these two keys, so the wording of the system text and the parsing
    // have to change together.
    EXPECT_NE(
        call.system.find(R"({"keywords": "<short search phrase>", "state": "<2-letter US state code or empty>"})"),
        std::string::npos);
}

TEST(AgentPlan, ModelFailureIsNotCaught) {
    AgentModel model;
    model.plan = [](const AgentModel::Call&, int) { return AgentModel::Answer{"model is overloaded", 503}; };
    Lines log;
    // An unreadable reply falls back to the goal, but an HTTP error does not: it reaches the
    // caller as LlmError with the service's text in its message.
    try {
        plan_search(model.settings(), GOAL, profile(), nullptr, log.fn(), model.hosts());
        FAIL() << "no error";
    } catch (const LlmError& e) {
        EXPECT_NE(std::string(e.what()).find("model is overloaded"), std::string::npos) << e.what();
    }
}

// ---- ranking -------------------------------------------------------------

TEST(AgentRank, AcceptedIndexesKeepTheModelsOrder) {
    // 35 rows are more than the 20 that the prompt lists, which separates the limit of the listing
    // from the range of accepted indexes.
    const GrantRows results = numbered_rows(35);
    AgentModel model;
    model.rank = [](const AgentModel::Call&, int) {
        // An index is checked against all the results, 0 to 34, so 27 passes although it was not
        // listed, while -1 and 35 are dropped. The string " 4 " is read as 4, and 2.9 is truncated
        // to 2. The boolean, the word, the bare string and the entry without an index are skipped
        // without spoiling their neighbours.
        return AgentModel::Answer{R"(Ranked: [
            {"index": 27, "reason": "Strong fit: it funds cold storage."},
            {"index": -1, "reason": "below the list"},
            {"index": 35, "reason": "past the list"},
            {"index": " 4 ", "reason": "Weak fit."},
            {"index": 2.9, "reason": null},
            "not an object",
            {"reason": "no index"},
            {"index": "four", "reason": "unreadable"},
            {"index": true, "reason": "not a number"},
            {"index": 27, "reason": 5},
            {"index": 0},
            {"index": 1}
        ])"};
    };
    Lines log;
    const GrantRows picks =
        evaluate_matches(model.settings(), GOAL, profile(), results, 1, nullptr, log.fn(), model.hosts());
    // Six picks come back although one was asked for: the count is a request to the model and the
    // size of the fallback, not a cap on accepted entries. A repeated index is kept as well, so
    // Grant 27 appears twice.
    EXPECT_EQ(titles(picks),
              (std::vector<std::string>{"Grant 27", "Grant 4", "Grant 2", "Grant 27", "Grant 0", "Grant 1"}));
    EXPECT_EQ(picks[0]["_reason"], "Strong fit: it funds cold storage.");
    EXPECT_EQ(picks[1]["_reason"], "Weak fit.");
    // A null or absent reason becomes an empty string, and a number becomes its text, so later
    // code can read the reason as text.
    EXPECT_EQ(picks[2]["_reason"], "");
    EXPECT_EQ(picks[3]["_reason"], "5");
    EXPECT_EQ(picks[4]["_reason"], "");
    EXPECT_EQ(picks[0]["Fit"], "73%");
    // Copies: the results themselves carry no reason.
    EXPECT_FALSE(results[27].contains("_reason"));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Evaluating and ranking matches..."});

    const auto call = model.calls("rank").back();
    EXPECT_EQ(call.max_tokens, 800);
    EXPECT_TRUE(
        call.prompt.starts_with("Organization: Corvell Peoria - Feeding neighbours in need. Program area: "
                                "food pantry.\nSPECIFIC GOAL (rank against this): " +
                                GOAL +
                                "\n\nOpportunities:\n0: Grant 0 | Funder 0 | Grants.gov | Fit 100% | "
                                "note 0\n1: Grant 1 |"));
    // The listing ends at index 19, so the model sees the first 20 rows. This relies on the
    // results arriving best first.
    EXPECT_TRUE(call.prompt.ends_with("\n19: Grant 19 | Funder 19 | Grants.gov | Fit 81% | note 19"));
}

TEST(AgentRank, ListingCutsNotesAndLeavesAbsentFieldsEmpty) {
    // The note has 83 characters and is cut to 80: 75 n's and the five accented letters, with
    // "xyz" dropped. Counted in bytes the cut would fall among the accented letters.
    GrantRows rows = {make_row("ProPublica (funder research)", "Pantry Fund", "", "Research", "", "",
                               std::string(75, 'n') + "ÄÖÜéèxyz"),
                      Json{{"Title", "Only a title"}}};
    rows[0]["Fit"] = "50%";
    // Missing fields leave their separators in place, so each row keeps the same number of
    // columns. Rows are joined by a newline, with none after the last.
    EXPECT_EQ(rank_listing(rows), "0: Pantry Fund |  | ProPublica (funder research) | Fit 50% | " +
                                      std::string(75, 'n') + "ÄÖÜéè\n1: Only a title |  |  | Fit  | ");
}

TEST(AgentRank, PickCountIsAtLeastThree) {
    // The count is the larger of n and 3, so a recommend-only request (0) still asks for three
    // picks. The system text has to name the same number.
    for (const auto& [n, expected] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {3, 3}, {5, 5}}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pick_count(n), expected);
        EXPECT_NE(rank_system(pick_count(n)).find("up to " + std::to_string(expected) + " of them"), std::string::npos);
    }
    EXPECT_NE(rank_system(3).find(R"([{"index": <int>, "reason": "<one sentence tying it to the goal>"}])"),
              std::string::npos);
}

TEST(AgentRank, UnusableRepliesFallBackToTheTopByFit) {
    const GrantRows results = numbered_rows(8);
    struct Case {
        std::string reply;
        int n;
        std::size_t count;
    };
    // The fallback size follows the same minimum: n = 0 gives three rows and n = 5 gives five. A
    // lone object counts as unusable even though its index is valid, and an array whose indexes
    // are all out of range is treated like an empty one.
    const std::vector<Case> cases = {
        {"[]", 0, 3},
        {"I am not able to rank these.", 1, 3},
        {R"({"index": 2, "reason": "an object, not an array"})", 5, 5},
        {R"([{"index": 99}, {"index": -3}])", 2, 3},
    };
    AgentModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        model.rank = [&c](const AgentModel::Call&, int) { return AgentModel::Answer{c.reply}; };
        const GrantRows picks =
            evaluate_matches(model.settings(), GOAL, profile(), results, c.n, nullptr, {}, model.hosts());
        ASSERT_EQ(picks.size(), c.count);
        for (std::size_t i = 0; i < picks.size(); ++i) {
            // The fallback takes the first rows as they stand and does not sort, so the caller has
            // to pass the results ordered by fit. The fixed reason marks these rows as not chosen
            // by the model.
            EXPECT_EQ(picks[i]["Title"], "Grant " + std::to_string(i));
            EXPECT_EQ(picks[i]["_reason"], "Top fit score.");
        }
    }
    // Fewer results than pick_n: all of them.
    EXPECT_EQ(read_picks("[]", numbered_rows(2), 5).size(), 2u);
    EXPECT_TRUE(read_picks("[]", {}, 5).empty());
}

// ---- choosing, naming ------------------------------------------------------

TEST(AgentChoice, ApplyableRowsAndTheFallbackToAnyPick) {
    struct Case {
        std::string source;
        std::string status;
        bool applyable;
    };
    // Either the source or the status can rule a row out. The status is compared as a whole and
    // without regard to case: "RESEARCH" excludes a Grants.gov row, but "verify later" does not
    // exclude a local grantmaker. The lead sources with an empty status show that the source alone
    // is enough.
    const std::vector<Case> cases = {
        {"Grants.gov", "Posted", true},
        {"Grants.gov", "Forecasted", true},
        {"USAspending (past award)", "Awarded", true},
        {"GrantWatch", "Verify", false},
        {"Grants.gov", "RESEARCH", false},
        {"Illinois State Agencies", "", false},
        {"ProPublica (funder research)", "", false},
        {"Curated - Food Security", "", false},
        {"Candid Foundation Directory", "", false},
        {"Peoria Community Foundation", "", false},
        {"United Way", "", false},
        {"Local Grantmaker", "verify later", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " / " + c.status);
        EXPECT_EQ(_is_applyable(make_row(c.source, "T", "F", c.status, "", "", "")), c.applyable);
    }

    const GrantRow lead = make_row("United Way", "Lead", "", "Verify", "", "", "");
    const GrantRow federal = make_row("Grants.gov", "Federal", "", "Posted", "", "", "");
    const GrantRow past = make_row("USAspending (past award)", "Past", "", "", "", "", "");
    // Once one pick is applyable the leads are dropped wherever they stand, and the rest keep
    // their order. They are not used to fill up either: the next line asks for three and gets one.
    // With nothing but leads, the picks are taken as they come, duplicates included.
    EXPECT_EQ(titles(agent_grants_to_draft({lead, federal, lead, past, federal}, 2)),
              (std::vector<std::string>{"Federal", "Past"}));
    EXPECT_EQ(titles(agent_grants_to_draft({lead, federal}, 3)), (std::vector<std::string>{"Federal"}));
    EXPECT_EQ(titles(agent_grants_to_draft({lead, lead, lead}, 2)), (std::vector<std::string>{"Lead", "Lead"}));
    EXPECT_TRUE(agent_grants_to_draft({federal}, 0).empty());
}

TEST(AgentChoice, FileNamesKeepLettersDigitsBlanksHyphensAndUnderscores) {
    struct Case {
        std::string title;
        std::string name;
    };
    // The title is cut to 40 characters before the other signs are removed. With 39 b's, "!" and
    // "zzz", the cut leaves the "!" last and its removal leaves 39 b's; removing first would have
    // let a z move up. Dropping "&" leaves two blanks side by side, outer blanks are trimmed, and
    // a name with nothing left becomes "grant".
    const std::vector<Case> cases = {
        {"Food Pantry Cooler Grant", "Food Pantry Cooler Grant"},
        {"Café & Küche: Phase #2 (2026)!", "Café  Küche Phase 2 2026"},
        {"  under_score - hyphen  ", "under_score - hyphen"},
        {"★★★ — !!! ???", "grant"},
        {"", "grant"},
        {"食品银行冷藏设备", "食品银行冷藏设备"},
        {std::string(39, 'a') + "é" + "zzz", std::string(39, 'a') + "é"},
        {std::string(39, 'b') + "!" + "zzz", std::string(39, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(agent_name_part(c.title), c.name);
    }
    EXPECT_EQ(agent_draft_file_name(1, false, "Food Pantry Cooler Grant"),
              "AgentDraft_1_Food Pantry Cooler Grant.docx");
    EXPECT_EQ(agent_draft_file_name(1, true, "Food Pantry Cooler Grant"),
              "AgentDraft_1_budget_Food Pantry Cooler Grant.docx");
    EXPECT_EQ(agent_draft_file_name(3, false, "?!"), "AgentDraft_3_grant.docx");

    // Single quotes are the default. Double quotes are used when the text has an apostrophe and no
    // double quote of its own; with both present it stays in single quotes, unescaped.
    EXPECT_EQ(quote_keywords("food pantry"), "'food pantry'");
    EXPECT_EQ(quote_keywords("children's books"), "\"children's books\"");
    EXPECT_EQ(quote_keywords("the \"Fund\" of Peoria's"), "'the \"Fund\" of Peoria's'");
}

// ---- the run ---------------------------------------------------------------

TEST_F(AgentRun, PlansSearchesScoresRanksAndDrafts) {
    // The model puts the United Way lead first, then three federal rows.
    model.rank = [](const AgentModel::Call& call, int) {
        Json picks = Json::array();
        const auto rows = testsupport::listed_rows(call.prompt);
        for (const auto& r : rows) {
            if (r.source == "United Way") picks.push_back({{"index", r.index}, {"reason", "Fits " + r.title + "."}});
        }
        // A second pass keeps the lead in front even where federal rows have a better fit, so the
        // run has to respect the model's order. The limit of 4 includes the lead already added.
        for (const auto& r : rows) {
            if (r.source == "Grants.gov" && picks.size() < 4) {
                picks.push_back({{"index", r.index}, {"reason", "Fits " + r.title + "."}});
            }
        }
        return AgentModel::Answer{picks.dump()};
    };
    const AgentSummary s = run(request(2));

    EXPECT_EQ(s.query, "food pantry cooler");
    EXPECT_EQ(s.state, "IL");
    EXPECT_FALSE(s.note);
    // The planned search, with the state's name for the keyword services.
    // The sources are asked at the same time: find Grants.gov's request by path.
    const auto searches = sources.requests();
    const auto grants =
        std::find_if(searches.begin(), searches.end(), [](const auto& r) { return r.path == GRANTS_PATH; });
    ASSERT_NE(grants, searches.end());
    EXPECT_EQ(Json::parse(grants->body)["keyword"], "food pantry cooler Illinois");

    // Every result scored against the plan and the program, best first.
    ASSERT_TRUE(s.searched);
    const auto rank = model.calls("rank");
    ASSERT_EQ(rank.size(), 1u);
    const auto listed = testsupport::listed_rows(rank[0].prompt);
    // The run reports how many results it found in total, while the prompt shows at most 20 of
    // them.
    EXPECT_EQ(listed.size(), std::min<std::size_t>(*s.searched, 20));
    for (std::size_t i = 1; i < listed.size(); ++i) {
        // std::stoi reads the leading digits and ignores what follows, so a percent sign does no
        // harm. Equal scores are allowed next to each other.
        EXPECT_GE(std::stoi(listed[i - 1].fit), std::stoi(listed[i].fit)) << i;
    }

    ASSERT_EQ(s.picks.size(), 4u);
    EXPECT_EQ(s.picks[0]["Source"], "United Way");
    for (const auto& p : s.picks) {
        EXPECT_TRUE(p.contains("Fit"));
        EXPECT_EQ(p["_reason"], "Fits " + row_text(p, "Title") + ".");
    }

    // The two federal picks are drafted, not the United Way lead.
    ASSERT_TRUE(s.drafts);
    ASSERT_EQ(s.drafts->size(), 2u);
    std::vector<std::string> expected_files;
    std::vector<std::string> federal;
    // Collected in the order of the picks, which is the order the drafts must follow. The size
    // check below guards the indexing in the loop.
    for (const auto& p : s.picks) {
        if (p["Source"] == "Grants.gov") federal.push_back(row_text(p, "Title"));
    }
    ASSERT_GE(federal.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const AgentDraft& d = (*s.drafts)[static_cast<std::size_t>(i)];
        EXPECT_EQ(d.title, federal[static_cast<std::size_t>(i)]);
        EXPECT_EQ(d.type, "Letter of Inquiry");
        const std::string name = agent_draft_file_name(i + 1, false, d.title);
        EXPECT_EQ(d.path, path_of(name));
        expected_files.push_back(name);
        // The saved document is read back, so the checks cover what was written to disk and not
        // just the path that was reported.
        const std::string text = read_text_from_file(fs::path(std::u8string(d.path.begin(), d.path.end())));
        EXPECT_NE(text.find("Grant Application Draft"), std::string::npos);
        EXPECT_NE(text.find("Draft number " + std::to_string(i + 1) + " for [amount]."), std::string::npos);
        EXPECT_NE(text.find("Funder: " + d.funder), std::string::npos);
    }
    // files() returns sorted names, while these were gathered in draft order.
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(files(), expected_files);

    // One opportunity request per drafted grant; the draft asks for the goal.
    EXPECT_EQ(fetches(), 2u);
    const auto drafts = model.calls("draft");
    ASSERT_EQ(drafts.size(), 2u);
    // The token limit depends on the type of document: 2200 for a letter, against 4000 for a full
    // proposal.
    EXPECT_EQ(drafts[0].max_tokens, 2200);
    EXPECT_NE(drafts[0].prompt.find(std::string(MARKER_FOCUS)), std::string::npos);
    EXPECT_NE(drafts[0].prompt.find(GOAL), std::string::npos);
    EXPECT_NE(drafts[0].prompt.find("Feasibility Clinical Trials"), std::string::npos);  // the fetched details

    EXPECT_EQ(log.lines[0], "Planning the search...");
    EXPECT_EQ(log.lines[1], "Plan -> keywords: 'food pantry cooler', state: IL");
    // Although the sources are queried at the same time, the Grants.gov line has to come directly
    // after the plan, so the log order must not depend on which source answers first.
    EXPECT_EQ(log.lines[2], "Grants.gov: 5 federal opportunity(ies).");
    EXPECT_TRUE(log.has("Evaluating and ranking matches..."));
    // The title in the progress line is cut to 45 characters.
    EXPECT_EQ(log.starting("Drafting "),
              (std::vector<std::string>{"Drafting 1/2 (Letter of Inquiry): " + utf8_left(federal[0], 45),
                                        "Drafting 2/2 (Letter of Inquiry): " + utf8_left(federal[1], 45)}));

    // The summary has to survive conversion to JSON and back with its optional fields set.
    const Json j = s;
    EXPECT_EQ(j["searched"], *s.searched);
    EXPECT_EQ(j["drafts"][0]["path"], (*s.drafts)[0].path);
    EXPECT_EQ(j.get<AgentSummary>().drafts->size(), 2u);
}

TEST_F(AgentRun, RecommendOnlyAsksForNoFolderAndFetchesNothing) {
    // The reply names no state, so the log shows "any", and the apostrophe in the keywords
    // switches the quotes to double ones.
    model.plan = [](const AgentModel::Call&, int) { return AgentModel::Answer{R"({"keywords": "children's meals"})"}; };
    const AgentSummary s = run(request(0));
    EXPECT_EQ(log.lines[1], "Plan -> keywords: \"children's meals\", state: any");
    EXPECT_EQ(s.picks.size(), 3u);  // the fallback: pick_n is 3
    // The list is present but empty: the run got as far as drafting and had none to write. A run
    // without results leaves it unset instead.
    ASSERT_TRUE(s.drafts);
    EXPECT_TRUE(s.drafts->empty());
    EXPECT_EQ(fetches(), 0u);
    EXPECT_TRUE(model.calls("draft").empty());
    EXPECT_TRUE(files().empty());
}

TEST_F(AgentRun, NoResultsGiveTheNoteAndNoCount) {
    // The supplied search finds nothing, so the run stops after planning and never asks the model
    // to rank.
    const AgentSummary s =
        run(request(2), [](std::string_view, std::string_view, const LogFn&, HttpSession&) { return GrantRows{}; });
    EXPECT_EQ(s.note, "No results found.");
    EXPECT_FALSE(s.searched);
    EXPECT_FALSE(s.drafts);
    EXPECT_TRUE(s.picks.empty());
    EXPECT_TRUE(model.calls("rank").empty());
    const Json j = s;
    // The whole object is compared, so the unset count and drafts must be left out of the JSON,
    // not written as null or 0.
    EXPECT_EQ(j, Json::parse(R"({"query": "food pantry cooler", "state": "IL", "picks": [],
                                 "note": "No results found."})"));
    EXPECT_FALSE(j.get<AgentSummary>().searched);
}

TEST_F(AgentRun, LeadsAreDraftedWhenNothingElseWasPicked) {
    // The limit of two matches the two drafts requested, so both leads have to be used.
    model.rank = pick_where([](const auto& r) { return r.source != "Grants.gov"; }, 2);
    const AgentSummary s = run(request(2));
    ASSERT_EQ(s.picks.size(), 2u);
    ASSERT_TRUE(s.drafts);
    ASSERT_EQ(s.drafts->size(), 2u);
    EXPECT_EQ((*s.drafts)[0].title, s.picks[0]["Title"]);
    EXPECT_EQ((*s.drafts)[1].title, s.picks[1]["Title"]);
    // Shows that the fallback was taken. Had the second pick been applyable, the leads would have
    // been dropped and one draft made, failing the size check above.
    EXPECT_FALSE(_is_applyable(s.picks[0]));
}

TEST_F(AgentRun, FewerGrantsThanRequestedStillCountTheRequest) {
    model.rank = pick_where(from_grants_gov, 2);
    const AgentSummary s = run(request(3));
    ASSERT_EQ(s.drafts->size(), 2u);
    const auto lines = log.starting("Drafting ");
    ASSERT_EQ(lines.size(), 2u);
    // The second number is the count requested, 3, not the two grants that were available.
    EXPECT_TRUE(lines[0].starts_with("Drafting 1/3 (Letter of Inquiry): "));
    EXPECT_TRUE(lines[1].starts_with("Drafting 2/3 (Letter of Inquiry): "));
}

TEST_F(AgentRun, BudgetNarrativesDoubleTheFiles) {
    model.rank = pick_where(from_grants_gov);
    const AgentSummary s = run(request(2, "Full Proposal", true));
    ASSERT_TRUE(s.drafts);
    // Each grant gives its main document and then its budget before the next grant starts, so
    // entries 0 and 1 belong to the first grant and 2 and 3 to the second.
    ASSERT_EQ(s.drafts->size(), 4u);
    std::vector<std::string> types;
    for (const auto& d : *s.drafts) types.push_back(d.type);
    EXPECT_EQ(types,
              (std::vector<std::string>{"Full Proposal", "Budget Narrative", "Full Proposal", "Budget Narrative"}));
    EXPECT_EQ((*s.drafts)[0].title, (*s.drafts)[1].title);
    // The budget shares its grant's number; the "budget" part of the name keeps the two files
    // apart.
    EXPECT_EQ((*s.drafts)[1].path, path_of(agent_draft_file_name(1, true, (*s.drafts)[1].title)));
    EXPECT_EQ((*s.drafts)[3].path, path_of(agent_draft_file_name(2, true, (*s.drafts)[3].title)));
    EXPECT_EQ(files().size(), 4u);

    const auto calls = model.calls("draft");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].max_tokens, 4000);
    EXPECT_EQ(calls[1].max_tokens, 2200);
    EXPECT_NE(calls[1].prompt.find("Budget Narrative"), std::string::npos);
    // One retrieval per grant, not per file.
    EXPECT_EQ(fetches(), 2u);
    const auto lines = log.starting("Drafting ");
    ASSERT_EQ(lines.size(), 4u);
    // The progress counter counts grants, so the budget line repeats 1/2 instead of moving on to
    // 2.
    EXPECT_TRUE(lines[1].starts_with("Drafting 1/2 (Budget Narrative): "));
}

// The opportunity's record serves both its details and its RFP: one request
// per drafted grant.
TEST_F(AgentRun, EachDraftedGrantsOpportunityIsFetchedOnce) {
    const std::string guidelines = std::string(300, 'g') + " funder guidelines";
    // The attachment's id, 777, is the last part of the download route registered below: the run
    // has to take it from this record to find the guidelines.
    const Json record = {
        {"data",
         {{"opportunityTitle", "Cold storage for food banks"},
          {"synopsis", {{"synopsisDesc", "Walk-in coolers."}}},
          {"synopsisAttachmentFolders",
           Json::array({{{"synopsisAttachments", Json::array({{{"id", 777}, {"fileName", "guidelines.txt"}}})}}})}}}};
    // Takes the place of the recorded reply that SetUp registered for the same method and path.
    sources.route("POST", FETCH_PATH, 200, record.dump());
    sources.route("GET", "/grantsws/rest/opportunity/att/download/777", 200, guidelines, "text/plain");
    model.rank = pick_where(from_grants_gov);

    const AgentSummary s = run(request(3));
    ASSERT_EQ(s.drafts->size(), 3u);
    std::map<std::string, int> asked;
    for (const auto& r : sources.requests()) {
        if (r.path == FETCH_PATH) ++asked[Json::parse(r.body).at("opportunityId").get<std::string>()];
    }
    std::map<std::string, int> expected;
    for (const auto& grant : agent_grants_to_draft(s.picks, 3)) expected[_grants_opp_id(grant)] = 1;
    // Comparing whole maps catches a grant that was never fetched, one fetched twice and one
    // fetched without being drafted. The id has to be sent as a JSON string, or reading it above
    // throws.
    EXPECT_EQ(asked, expected);
    for (const auto& call : model.calls("draft")) {
        EXPECT_NE(call.prompt.find("Cold storage for food banks"), std::string::npos);
        // The entire attachment text, all 318 characters, must reach the prompt unbroken.
        EXPECT_NE(call.prompt.find(guidelines), std::string::npos);
    }
}

TEST_F(AgentRun, AFailedDraftIsLoggedAndTheOthersKept) {
    model.rank = pick_where(from_grants_gov);
    // nth counts the draft calls from 1, so the second of three fails.
    model.draft = [](const AgentModel::Call&, int nth) {
        if (nth == 2) return AgentModel::Answer{"model is overloaded", 503};
        return AgentModel::Answer{"Introduction:\nDraft " + std::to_string(nth)};
    };
    const AgentSummary s = run(request(3));
    ASSERT_EQ(s.drafts->size(), 2u);
    EXPECT_EQ((*s.drafts)[0].path, path_of(agent_draft_file_name(1, false, (*s.drafts)[0].title)));
    // The number in the file name is the grant's position, not a count of successes: the second
    // saved draft is still number 3, and 2 stays unused.
    EXPECT_EQ((*s.drafts)[1].path, path_of(agent_draft_file_name(3, false, (*s.drafts)[1].title)));
    const auto failed = log.starting("Draft 2 (Letter of Inquiry) failed: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].ends_with("model is overloaded")) << failed[0];
    EXPECT_EQ(files().size(), 2u);
}

TEST_F(AgentRun, AnUnwritableFolderFailsEachDraftButNotTheRun) {
    model.rank = pick_where(from_grants_gov, 1);
    AgentRequest r = request(1);
    // This folder is never created, and the run does not create it either, so the model answers
    // but saving fails. The failure is logged per draft, and the summary still comes back with an
    // empty list.
    r.out_dir = out_dir / "gone";
    const AgentSummary s = run(r);
    EXPECT_TRUE(s.drafts->empty());
    const auto failed = log.starting("Draft 1 (Letter of Inquiry) failed: Could not write ");
    EXPECT_EQ(failed.size(), 1u);
}

TEST_F(AgentRun, ASymbolsOnlyTitleIsSavedAsGrant) {
    // The heading holds nothing but stars, a dash and punctuation, so no character is left for the
    // file name. The text is written as UTF-8 bytes.
    sources.route("GET", GRANTWATCH_PATH, 200,
                  "<html><body><h3>\xE2\x98\x85\xE2\x98\x85 \xE2\x80\x94 !!! ??? \xE2\x98\x85</h3></body></html>",
                  "text/html");
    model.rank = pick_where([](const auto& r) { return r.source == "GrantWatch"; });
    const AgentSummary s = run(request(1));
    ASSERT_EQ(s.drafts->size(), 1u);
    EXPECT_EQ((*s.drafts)[0].path, path_of("AgentDraft_1_grant.docx"));
    EXPECT_EQ(files(), std::vector<std::string>{"AgentDraft_1_grant.docx"});
}

TEST_F(AgentRun, ASecondRunNeverReplacesTheFirstRunsFiles) {
    model.rank = pick_where(from_grants_gov, 1);
    const AgentSummary first = run(request(1, "Letter of Inquiry", true));
    ASSERT_EQ(first.drafts->size(), 2u);
    // Read before the second run, so the comparison further down proves that the contents stayed
    // the same, not just that the file still exists.
    const std::string first_bytes =
        testsupport::slurp(fs::path(std::u8string((*first.drafts)[0].path.begin(), (*first.drafts)[0].path.end())));
    const AgentSummary second = run(request(1, "Letter of Inquiry", true));
    ASSERT_EQ(second.drafts->size(), 2u);
    const std::string title = (*first.drafts)[0].title;
    // The number goes in front of the extension, and the letter and the budget are each checked
    // against their own existing file.
    EXPECT_EQ((*second.drafts)[0].path, path_of("AgentDraft_1_" + agent_name_part(title) + " (2).docx"));
    EXPECT_EQ((*second.drafts)[1].path, path_of("AgentDraft_1_budget_" + agent_name_part(title) + " (2).docx"));
    EXPECT_EQ(
        testsupport::slurp(fs::path(std::u8string((*first.drafts)[0].path.begin(), (*first.drafts)[0].path.end()))),
        first_bytes);
    const AgentSummary third = run(request(1));
    EXPECT_EQ((*third.drafts)[0].path, path_of("AgentDraft_1_" + agent_name_part(title) + " (3).docx"));
    // Two files from each of the first two runs and one from the third, which asked for no budget.
    EXPECT_EQ(files().size(), 5u);
    // Nothing but the drafts is left in the folder.
    for (const auto& f : files()) EXPECT_TRUE(f.ends_with(".docx")) << f;
}

TEST_F(AgentRun, PlanningAndRankingFailuresEndTheRun) {
    model.plan = [](const AgentModel::Call&, int) { return AgentModel::Answer{"bad key", 401}; };
    EXPECT_THROW(run(request(2)), LlmError);
    // Has to be checked before the second run, which does reach the sources. A failed plan stops
    // the run before any search.
    EXPECT_EQ(sources.request_count(), 0u);

    model.plan = [](const AgentModel::Call&, int) { return AgentModel::Answer{R"({"keywords": "pantry"})"}; };
    model.rank = [](const AgentModel::Call&, int) { return AgentModel::Answer{"rank broke", 500}; };
    // The planning reply is usable this time, so the run gets through the search and fails at the
    // ranking. The error is passed on; the fallback by fit is kept for replies that arrive but
    // cannot be used.
    try {
        run(request(2));
        FAIL() << "no error";
    } catch (const LlmError& e) {
        EXPECT_NE(std::string(e.what()).find("rank broke"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(model.calls("draft").empty());
    EXPECT_TRUE(files().empty());
}

TEST_F(AgentRun, CancellingStopsBetweenStepsAndWritesNothing) {
    // Cancelled before it starts: not one request.
    *cancel = true;
    EXPECT_THROW(run(request(2)), AgentCancelled);
    EXPECT_TRUE(model.calls().empty());
    EXPECT_EQ(sources.request_count(), 0u);

    // Cancelled while the model writes the first draft (the window closed).
    *cancel = false;
    model.rank = pick_where(from_grants_gov);
    // The flag is set while the model is answering and the answer itself is good, so the run has
    // to look at the token again after the call and before it saves anything.
    model.draft = [this](const AgentModel::Call&, int) {
        *cancel = true;
        return AgentModel::Answer{"Introduction:\nLate draft"};
    };
    EXPECT_THROW(run(request(2)), AgentCancelled);
    EXPECT_EQ(model.calls("draft").size(), 1u);
    EXPECT_TRUE(files().empty());
    // Cancelling must not be caught by the handling that logs a failed draft and carries on.
    // Otherwise a "Draft 1 ... failed" line would appear and the second draft would be requested.
    EXPECT_TRUE(log.starting("Draft 1").empty());
}

TEST_F(AgentRun, TheRankingPromptCarriesTheRecordByKindOfFunder) {
    model.rank = pick_where(from_grants_gov, 1);
    AgentRequest r = request(0);
    r.record = {
        "Our record with federal funders: 2 of 12 won, estimated 41% on average (calibrated 24%, likely "
        "15\u201334%).",
        "Our record with state funders: none decided yet."};
    run(r);
    const std::string prompt = model.calls("rank").back().prompt;
    // The record lines stand directly under the goal, one to a line in the order given, and the
    // blank line before the listing follows them.
    EXPECT_NE(prompt.find("SPECIFIC GOAL (rank against this): " + GOAL + "\n" + r.record[0] + "\n" + r.record[1] +
                          "\n\nOpportunities:\n0: "),
              std::string::npos)
        << prompt;
    // Without a record the prompt is as before.
    EXPECT_NE(rank_prompt(profile(), GOAL, numbered_rows(1)).find(GOAL + "\n\nOpportunities:\n0: "), std::string::npos);
}

TEST_F(AgentRun, EveryDraftPromptCarriesTheLibraryPassages) {
    model.rank = pick_where(from_grants_gov, 2);
    AgentRequest r = request(2);
    // The block brings its own blank lines and heading. It belongs in the drafting prompts alone;
    // the last check keeps it out of the ranking prompt.
    r.library_block = "\n\n=== APPROVED LIBRARY PASSAGES ===\nOUR MISSION PASSAGE\n";
    run(r);
    const auto drafts = model.calls("draft");
    ASSERT_EQ(drafts.size(), 2u);
    for (const auto& call : drafts) EXPECT_NE(call.prompt.find("OUR MISSION PASSAGE"), std::string::npos);
    for (const auto& call : model.calls("rank")) EXPECT_EQ(call.prompt.find("OUR MISSION PASSAGE"), std::string::npos);
}

/*
 * Runs one agent job from start to finish: the model plans a search from the goal, the sources
 * return rows, the rows are scored and ranked, and drafts for the chosen picks are written as
 * .docx files. The work sits in one short-lived object that holds the request, the environment and
 * its own HTTP session, and it tests the cancel token between steps. Planning, search and ranking
 * errors end the job, while an error in writing one draft is logged and the next draft goes on.
 * The rest chooses which picks to draft, builds file names and turns the summary into JSON and
 * back.
 */
#include "core/agent/agent.h"

#include "core/ai/agent_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/ai/llm_client.h"
#include "core/ai/retrieval.h"
#include "core/documents/document_error.h"
#include "core/documents/draft_writers.h"
#include "core/platform/platform.h"
#include "core/scoring/ranking.h"
#include "core/scoring/scoring.h"
#include "core/sources/sources.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <numeric>

namespace mireldev {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t NAME_CHARS = 40;
constexpr std::size_t LOG_TITLE_CHARS = 45;
// Far more copies of one name than anyone keeps; past it the folder is
// treated as unwritable rather than searched for ever.
constexpr int MAX_NAME_COPIES = 10000;

// Going through u8string makes the path read the bytes as UTF-8. A path built from plain char text
// on Windows would be read in the system code page, and accented titles would give wrong file
// names.
fs::path path_from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8_of(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

// Code points of UTF-8 text; stray bytes are left out.
std::vector<char32_t> code_points(std::string_view text) {
    // Each pass either takes one whole character or steps over one bad byte, so the loop ends on
    // broken input too.
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. For "é"
        // (C3 A9) the value starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
        const std::size_t n = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 1;
        // A sequence that runs past the end is refused here, before the loop below could read
        // beyond the text.
        bool ok = i + n <= text.size();
        char32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Stepping one byte, not n, keeps a good character that follows a broken one: in C3 41 the
        // C3 is dropped and "A" is still read. A stray continuation byte gets n = 1 above and is
        // dropped here.
        if (!ok || (n == 1 && lead >= 0x80)) {
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The n-th name for a base name: the name itself, then "stem (2).docx", ...
fs::path numbered(const fs::path& dir, std::string_view file_name, int copy) {
    if (copy == 1) return dir / path_from_utf8(file_name);
    // The last dot splits the name, so copy 2 of "a.b.docx" is "a.b (2).docx". Without a dot,
    // substr(0, npos) is the whole name and the extension stays empty.
    const auto dot = file_name.rfind('.');
    const std::string_view stem = file_name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : file_name.substr(dot);
    return dir / path_from_utf8(std::string(stem) + " (" + std::to_string(copy) + ")" + std::string(ext));
}

// Writes the draft under the first free name and returns the path written.
fs::path write_agent_draft(const fs::path& dir, std::string_view file_name, const DraftMeta& meta,
                           std::string_view text) {
    // The document is built once, before the search for a free name, and the same bytes are
    // offered under each name tried.
    const std::string bytes = ai_docx_bytes(meta, text);
    for (int copy = 1; copy <= MAX_NAME_COPIES; ++copy) {
        fs::path target = numbered(dir, file_name, copy);  // not const: returned by moving
        std::string error;
        // A draft the user asked for: the usual file mode, like any other draft.
        switch (platform::write_new_file(target, bytes, error, platform::FileAccess::user_default)) {
            case platform::NewFileResult::written: return target;
            // A taken name is the one result that moves on to the next number. Any other failure
            // throws at once instead of being retried under thousands of names.
            case platform::NewFileResult::exists: continue;
            case platform::NewFileResult::failed:
                throw DocumentWriteError("Could not write " + utf8_of(target) + ": " + error);
        }
    }
    throw DocumentWriteError("Could not write " + utf8_of(dir / path_from_utf8(file_name)) +
                             ": too many files of that name");
}

// State of a single run. It keeps references to the request and the environment, so both must
// outlive it; run_grant_agent uses it up within one call.
class Run {
public:
    Run(const AgentRequest& request, const AgentEnvironment& env)
        : m_req(request), m_env(env), m_session(new_session(env.service_hosts)) {
        m_session->set_cancel_token(env.cancel);
    }

    AgentSummary operator()() {
        try {
            return steps();
        } catch (const AgentCancelled&) {
            throw;
        } catch (...) {
            // A request cut short by the token fails in its own words; the
            // run's reason is the cancellation.
            if (cancelled()) throw AgentCancelled();
            throw;
        }
    }

private:
    // A null token counts as not cancelled.
    bool cancelled() const { return m_env.cancel && m_env.cancel->load(); }
    void check() const {
        if (cancelled()) throw AgentCancelled();
    }
    // Calling an empty std::function throws, so a run without a log callback has to be caught
    // here.
    void log(std::string_view line) const {
        if (m_env.log) m_env.log(line);
    }

    // The order matters: scoring needs the planned keywords, ranking needs the scored rows, and
    // drafting needs the ranked picks. A check follows each slow step so that a cancelled run does
    // not start the next one.
    AgentSummary steps() {
        const LogFn logfn = [this](std::string_view line) { log(line); };
        check();
        const SearchPlan plan =
            plan_search(m_req.settings, m_req.goal, m_req.profile, m_session.get(), logfn, m_env.service_hosts);
        check();
        log("Plan -> keywords: " + quote_keywords(plan.keywords) +
            ", state: " + (plan.state.empty() ? "any" : plan.state));

        // A substitute search gets the same session, and with it the same cancel token, but
        // neither the service hosts nor the date.
        GrantRows rows = m_env.search ? m_env.search(plan.keywords, plan.state, logfn, *m_session)
                                      : run_all_sources(plan.keywords, plan.state, logfn, m_session.get(),
                                                        m_env.service_hosts, m_env.today);
        check();
        score(rows, plan.keywords);

        AgentSummary summary;
        summary.query = plan.keywords;
        summary.state = plan.state;
        // Returning here skips the ranking call and leaves `searched` and `drafts` unset, which is
        // how a reader of the summary tells an empty search from a run that wrote no drafts.
        if (rows.empty()) {
            summary.note = std::string(AGENT_NO_RESULTS);
            return summary;
        }
        summary.picks = evaluate_matches(m_req.settings, m_req.goal, m_req.profile, rows, m_req.draft_n,
                                         m_session.get(), logfn, m_env.service_hosts, m_req.record);
        check();
        summary.searched = rows.size();
        // Set even when draft_n is 0, so an empty list means that results were found but no file
        // was written.
        summary.drafts = std::vector<AgentDraft>{};
        if (m_req.draft_n > 0) draft(summary.picks, *summary.drafts);
        return summary;
    }

    void score(GrantRows& rows, std::string_view planned) const { rank_by_fit(rows, planned, m_req.profile.program); }

    // Fills the caller's list as files are written. On cancellation the exception discards the
    // summary, but drafts already written stay in the folder.
    void draft(const GrantRows& picks, std::vector<AgentDraft>& drafts) {
        const GrantRows chosen = agent_grants_to_draft(picks, m_req.draft_n);
        struct Wanted {
            std::string type;
            bool budget;
        };
        // The flag marks the file name and the type goes into the prompt. With two chosen grants
        // and also_budget set, up to four files result, two for each number.
        std::vector<Wanted> wanted{{m_req.draft_type, false}};
        if (m_req.also_budget) wanted.push_back({std::string(AGENT_BUDGET_TYPE), true});

        const LogFn logfn = [this](std::string_view line) { log(line); };
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const int i = static_cast<int>(k) + 1;
            const GrantRow& grant = chosen[k];
            check();
            // One opportunity request gives both the details and the RFP.
            const OpportunityTexts funder = fetch_opportunity_texts(*m_session, grant, logfn, m_env.service_hosts);

            const std::string title = row_text(grant, "Title");
            DraftMeta meta;
            meta.funder = row_text(grant, "Funder");
            meta.title = title;
            meta.close = row_text(grant, "Close Date");
            if (meta.close.empty()) meta.close = "N/A";
            meta.link = row_text(grant, "Link");

            for (const auto& w : wanted) {
                check();
                log("Drafting " + std::to_string(i) + "/" + std::to_string(m_req.draft_n) + " (" + w.type +
                    "): " + utf8_left(title, LOG_TITLE_CHARS));
                try {
                    const std::string prompt =
                        draft_prompt(m_req.profile, grant, funder.details, w.type, {}, m_req.goal, funder.rfp) +
                        m_req.library_block;
                    const std::string text = call_llm(m_req.settings, draft_system(), prompt, m_session.get(),
                                                      w.type == "Full Proposal" ? 4000 : 2200, m_env.service_hosts);
                    // The window may have closed while the model wrote.
                    check();
                    // The returned path can differ from the name asked for, since a taken name
                    // gets a number; the record below therefore uses what came back.
                    const fs::path written =
                        write_agent_draft(m_req.out_dir, agent_draft_file_name(i, w.budget, title), meta, text);
                    drafts.push_back({title, meta.funder, w.type, utf8_of(written)});
                } catch (const AgentCancelled&) {
                    // This handler must stand before the next one: AgentCancelled is a
                    // std::exception too and would otherwise be logged as a failed draft while the
                    // loop went on.
                    throw;
                } catch (const std::exception& e) {
                    // A request cut off by the token may arrive here as an ordinary error. The
                    // check turns it into a cancellation before it is logged as a failure.
                    check();
                    log("Draft " + std::to_string(i) + " (" + w.type + ") failed: " + e.what());
                }
            }
        }
    }

    const AgentRequest& m_req;
    const AgentEnvironment& m_env;
    std::unique_ptr<HttpSession> m_session;
};

}  // namespace

void to_json(Json& j, const AgentDraft& d) {
    j = Json{{"title", d.title}, {"funder", d.funder}, {"type", d.type}, {"path", d.path}};
}

void from_json(const Json& j, AgentDraft& d) {
    d.title = json_text(j, "title");
    d.funder = json_text(j, "funder");
    d.type = json_text(j, "type");
    d.path = json_text(j, "path");
}

void to_json(Json& j, const AgentSummary& s) {
    j = Json::object();
    j["query"] = s.query;
    j["state"] = s.state;
    if (s.searched) j["searched"] = *s.searched;
    // Set to an array first, so that a summary without picks gives [] and not null.
    j["picks"] = Json::array();
    for (const auto& p : s.picks) j["picks"].push_back(p);
    if (s.drafts) j["drafts"] = *s.drafts;
    if (s.note) j["note"] = *s.note;
}

// Starts from a fresh summary, so fields absent from the JSON do not keep old values.
void from_json(const Json& j, AgentSummary& s) {
    s = AgentSummary{};
    s.query = json_text(j, "query");
    s.state = json_text(j, "state");
    // A count such as -1 or 2.5 is not an unsigned number and is treated as absent.
    if (j.is_object() && j.contains("searched") && j["searched"].is_number_unsigned()) {
        s.searched = j["searched"].get<std::size_t>();
    }
    for (const auto& p : json_array(j, "picks")) s.picks.push_back(p);
    if (j.is_object() && j.contains("drafts") && j["drafts"].is_array()) {
        // An empty array still sets the list, which keeps it distinct from an absent one.
        s.drafts = std::vector<AgentDraft>{};
        for (const auto& d : j["drafts"]) s.drafts->push_back(d.get<AgentDraft>());
    }
    if (j.is_object() && j.contains("note") && j["note"].is_string()) s.note = j["note"].get<std::string>();
}

AgentSummary run_grant_agent(const AgentRequest& request, const AgentEnvironment& env) {
    Run run(request, env);
    return run();
}

// Status must match a whole word, while Source need only contain one of the phrases: "ProPublica
// 990" is refused because of "propublica". Both are lowercased first, as the phrases are lower
// case.
bool _is_applyable(const GrantRow& pick) {
    const std::string status = ascii_lower(row_text(pick, "Status"));
    if (status == "verify" || status == "research") return false;
    const std::string source = ascii_lower(row_text(pick, "Source"));
    for (const std::string_view lead :
         {"state agencies", "propublica", "curated", "candid", "community foundation", "united way"}) {
        if (contains(source, lead)) return false;
    }
    return true;
}

GrantRows agent_grants_to_draft(const GrantRows& picks, int n) {
    // Clamped before the cast, because -1 as a size_t would be a huge count.
    const auto want = static_cast<std::size_t>(std::max(n, 0));
    GrantRows chosen;
    for (const auto& p : picks) {
        if (chosen.size() >= want) break;
        if (_is_applyable(p)) chosen.push_back(p);
    }
    // Leads do not top up a short list. With n = 2 and picks Verify, Open, Research, the open one
    // alone is returned; if all three were leads, the first two would be.
    if (!chosen.empty()) return chosen;
    const auto count = std::min(want, picks.size());
    return GrantRows(picks.begin(), picks.begin() + static_cast<std::ptrdiff_t>(count));
}

std::string agent_name_part(std::string_view title) {
    // The cut comes before the filter, so dropped characters still count towards the 40.
    const std::string cut = utf8_left(title.empty() ? std::string_view("grant") : title, NAME_CHARS);
    std::string kept;
    for (const char32_t ch : code_points(cut)) {
        // Slashes, colons and dots go, so a title cannot add a folder or a second extension:
        // "Arts/Health: Year 2" becomes "ArtsHealth Year 2".
        if (platform::is_letter_or_digit(ch) || ch == U' ' || ch == U'-' || ch == U'_') append_utf8(kept, ch);
    }
    // Trimmed after filtering, since dropping a character can leave a blank at the end: "New Fund
    // !" becomes "New Fund".
    kept = trim(kept);
    return kept.empty() ? std::string("grant") : kept;
}

std::string agent_draft_file_name(int i, bool budget, std::string_view title) {
    return "AgentDraft_" + std::to_string(i) + (budget ? "_budget" : "") + "_" + agent_name_part(title) + ".docx";
}

// Nothing is escaped, so text holding both kinds of quote keeps them inside single quotes. The
// result is for reading, as in the plan's log line.
std::string quote_keywords(std::string_view text) {
    const bool double_quotes = contains(text, "'") && !contains(text, "\"");
    const char q = double_quotes ? '"' : '\'';
    return q + std::string(text) + q;
}

}  // namespace mireldev

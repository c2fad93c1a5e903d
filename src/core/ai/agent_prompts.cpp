/*
 * Builds the texts for two model calls and turns each reply into typed data. On the planning path,
 * plan_search sends the goal and read_plan reduces the reply to a SearchPlan. On the ranking path,
 * evaluate_matches sends a numbered listing and read_picks maps the returned numbers back to rows.
 * That mapping works only if both steps get the same `results` in the same order, since a row's
 * number is simply its position. The functions share no mutable state, and the readers make no
 * model call, so they can be run on a fixed reply.
 */
#include "core/ai/agent_prompts.h"

#include "core/ai/extract_json.h"
#include "core/ai/llm_client.h"
#include "core/sources/source_tables.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace mireldev {

namespace {

// Changes only the bytes a to z, so the result does not depend on the locale and UTF-8 sequences
// pass through intact.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return out;
}

// The comparison is exact, so the caller must trim and uppercase first.
bool is_state_code(std::string_view code) {
    return std::any_of(STATE_NAMES.begin(), STATE_NAMES.end(), [code](const StateName& s) { return s.code == code; });
}

// The value under `key` of an object, or null.
Json member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? Json(nullptr) : *it;
}

// An index as the model may write it: an integer, a number (truncated toward
// zero) or a text holding an integer with blanks around it.
std::optional<std::int64_t> index_of(const Json& value) {
    // Unsigned values are tested first because is_number_integer is true for them as well, and one
    // above the signed maximum would not survive the conversion to int64.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // Truncation turns 2.9 into 2 and -0.5 into 0, so the latter still names the first row.
        const double v = std::trunc(value.get<double>());
        // Outside this range no row can match anyway, and the cast would be undefined.
        if (!std::isfinite(v) || std::fabs(v) > 1e15) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (!value.is_string()) return std::nullopt;
    std::string text = trim(value.get<std::string>());
    // std::from_chars does not accept a leading plus sign, so one is removed here: "+3" reads as
    // 3.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    if (text.empty()) return std::nullopt;
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be consumed. "3 of 5" stops after the 3 and is refused, as is a number
    // too large for int64.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// A value as text: a text as is, null as "", anything else in JSON form.
std::string text_of(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    return dump_compact(value);
}

GrantRows top_by_fit(const GrantRows& results, int n) {
    // pick_count never returns less than 3, so a zero or negative `n` cannot wrap in the cast.
    // With 2 results and n = 1 the count is min(2, 3) = 2. Nothing is sorted here: the rows are
    // the best ones only because the caller passes them in fit order.
    const auto count = std::min(results.size(), static_cast<std::size_t>(pick_count(n)));
    GrantRows picks(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(count));
    for (auto& pick : picks) pick["_reason"] = std::string(TOP_FIT_REASON);
    return picks;
}

}  // namespace

// ---- planning ----

std::string plan_system() {
    // The key names "keywords" and "state" in this text are the ones read_plan looks up, so they
    // must change together.
    return "You turn a nonprofit's grant-seeking goal into a concrete grant search query. KEEP the specific subject "
           "the user named - the exact equipment, project or population - and do not generalise it into a broad "
           "theme. Use the user's own key nouns plus at most one or two close synonyms (for example refrigeration, "
           "also walk-in cooler, cold storage). Keep the query under 8 words. Reply with ONLY a JSON object of the "
           "form {\"keywords\": \"<short search phrase>\", \"state\": \"<2-letter US state code or empty>\"} and "
           "nothing else.";
}

std::string plan_prompt(const OrgProfile& profile, std::string_view goal) {
    return "Organization: " + profile.org + " in " + profile.location + ". Program area: " + profile.program +
           ".\nGrant-seeking goal (preserve its specific subject): " + std::string(goal);
}

SearchPlan read_plan(std::string_view reply, std::string_view goal) {
    Json obj = extract_json(reply);
    if (!obj.is_object()) obj = Json::object();

    SearchPlan plan;
    const Json state = member(obj, "state");
    if (state.is_string()) {
        // " tx " becomes "TX" and is looked up as a code. A full state name is not a code, so it
        // leaves the state empty, meaning no filter.
        const std::string code = ascii_upper(trim(state.get<std::string>()));
        if (is_state_code(code)) plan.state = code;
    }

    const Json keywords = member(obj, "keywords");
    if (keywords.is_string()) {
        plan.keywords = trim(keywords.get<std::string>());
    } else if (keywords.is_number()) {
        // A bare number such as 2024 becomes the search phrase "2024".
        plan.keywords = dump_compact(keywords);
    }
    // Covers a missing key, a value of another type and a text of blanks alike. The goal is cut
    // but not trimmed, so an empty goal still gives empty keywords.
    if (plan.keywords.empty()) plan.keywords = utf8_left(goal, PLAN_GOAL_CHARS);
    return plan;
}

SearchPlan plan_search(const LlmSettings& settings, std::string_view goal, const OrgProfile& profile,
                       HttpSession* session, const LogFn& log, const Json& service_hosts) {
    if (log) log("Planning the search...");
    const std::string reply =
        call_llm(settings, plan_system(), plan_prompt(profile, goal), session, PLAN_MAX_TOKENS, service_hosts);
    return read_plan(reply, goal);
}

// ---- ranking ----

int pick_count(int n) { return std::max(n, 3); }

std::string rank_listing(const GrantRows& results) {
    std::vector<std::string> lines;
    // With 35 results the lines run from 0 to 19. Numbering starts at 0 because read_picks uses
    // the number directly as an index into `results`.
    const auto count = std::min(results.size(), RANK_LISTED);
    for (std::size_t i = 0; i < count; ++i) {
        const GrantRow& r = results[i];
        lines.push_back(std::to_string(i) + ": " + row_text(r, "Title") + " | " + row_text(r, "Funder") + " | " +
                        row_text(r, "Source") + " | Fit " + row_text(r, "Fit") + " | " +
                        utf8_left(row_text(r, "Notes"), RANK_NOTES_CHARS));
    }
    return join_lines(lines);
}

std::string rank_system(int pick_n) {
    const std::string n = std::to_string(pick_n);
    return "You are a grant strategist. Rank the numbered opportunities by how well they actually fund the "
           "organization's SPECIFIC GOAL given below: a smaller grant whose stated purpose truly covers the goal "
           "beats a large but off-topic one. Return the best matches first, up to " +
           n +
           " of them. Pick FEWER if only a few genuinely fit, and in each reason say plainly whether the fit to the "
           "goal is strong or weak. Reply with ONLY a JSON array of the form [{\"index\": <int>, \"reason\": \"<one "
           "sentence tying it to the goal>\"}] and nothing else.";
}

std::string rank_prompt(const OrgProfile& profile, std::string_view goal, const GrantRows& results,
                        const std::vector<std::string>& record) {
    std::string track;
    // Each line brings its own leading newline, so an empty `record` leaves no gap after the goal.
    for (const auto& line : record) track += "\n" + line;
    return "Organization: " + profile.org + " - " + profile.mission + ". Program area: " + profile.program +
           ".\nSPECIFIC GOAL (rank against this): " + std::string(goal) + track + "\n\nOpportunities:\n" +
           rank_listing(results);
}

GrantRows read_picks(std::string_view reply, const GrantRows& results, int n) {
    const Json parsed = extract_json(reply);
    GrantRows picks;
    if (parsed.is_array()) {
        for (const auto& element : parsed) {
            if (!element.is_object() || !element.contains("index")) continue;
            const auto index = index_of(element["index"]);
            // The sign is checked before the cast to unsigned. With 5 results, the indexes 2, "0"
            // and 99 yield rows 2 and 0, and the last is skipped.
            if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= results.size()) continue;
            GrantRow pick = results[static_cast<std::size_t>(*index)];
            // A missing or null reason becomes empty text, and the row is still picked.
            pick["_reason"] = text_of(member(element, "reason"));
            picks.push_back(std::move(pick));
        }
    }
    // A valid but empty array also ends here, so the result is empty only when `results` is.
    if (picks.empty()) return top_by_fit(results, n);
    return picks;
}

GrantRows evaluate_matches(const LlmSettings& settings, std::string_view goal, const OrgProfile& profile,
                           const GrantRows& results, int n, HttpSession* session, const LogFn& log,
                           const Json& service_hosts, const std::vector<std::string>& record) {
    // The raised count goes into the system text only. read_picks receives the plain `n` and
    // raises it itself when it falls back.
    const int pick_n = pick_count(n);
    const std::string prompt = rank_prompt(profile, goal, results, record);
    if (log) log("Evaluating and ranking matches...");
    const std::string reply = call_llm(settings, rank_system(pick_n), prompt, session, RANK_MAX_TOKENS, service_hosts);
    return read_picks(reply, results, n);
}

}  // namespace mireldev

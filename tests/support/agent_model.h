#pragma once
// A language model on loopback for the agent's tests. It tells the agent's
// three kinds of request apart by their system text (plan, rank, draft) and
// answers each from the test's script, in the OpenAI chat-completions form
// the office model server speaks.
#include "core/ai/agent_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/ai/providers.h"
#include "core/util/json.h"
#include "loopback_server.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char* AGENT_CHAT_PATH = "/v1/chat/completions";

class AgentModel {
public:
    // What one request asked for.
    struct Call {
        std::string kind;  // "plan", "rank", "draft" or "other"
        std::string system;
        std::string prompt;
        int max_tokens = 0;
    };
    // A script answers with the reply text, or sets `status` for a failure
    // whose body is {"error": {"message": text}}.
    struct Answer {
        std::string text;
        int status = 200;
        bool stall = false;  // send the first bytes, then nothing until the server stops
    };
    using Script = std::function<Answer(const Call& call, int nth)>;  // nth: 1 for the first of its kind

    Script plan = [](const Call&, int) { return Answer{R"({"keywords": "food pantry cooler", "state": "IL"})"}; };
    Script rank = [](const Call&, int) { return Answer{"[]"}; };
    Script draft = [](const Call&, int nth) {
        return Answer{"Introduction:\nDraft number " + std::to_string(nth) + " for [amount]."};
    };

    AgentModel() {
        server.route_handler("POST", AGENT_CHAT_PATH, [this](const RecordedRequest& r) { return answer(r); });
    }

    // The document's `service_hosts` entry that points the office model here.
    mireldev::Json hosts() const { return {{"ollama_office", server.base_url() + "/v1"}}; }
    mireldev::LlmSettings settings() const {
        mireldev::LlmSettings s;
        s.provider = "ollama";
        s.model = "test-model";
        return s;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<Call> calls(const std::string& kind) const {
        std::vector<Call> out;
        for (auto& c : calls()) {
            if (c.kind == kind) out.push_back(c);
        }
        return out;
    }

    LoopbackServer server;

private:
    Reply answer(const RecordedRequest& r) {
        Call call;
        const mireldev::Json body = mireldev::Json::parse(r.body, nullptr, false);
        if (body.is_object() && body.contains("messages") && body["messages"].size() >= 2) {
            call.system = body["messages"][0].value("content", "");
            call.prompt = body["messages"][1].value("content", "");
            call.max_tokens = body.value("max_tokens", 0);
        }
        Script script;
        if (call.system == mireldev::plan_system()) {
            call.kind = "plan";
            script = plan;
        } else if (call.system.starts_with("You are a grant strategist")) {
            call.kind = "rank";
            script = rank;
        } else if (call.system == mireldev::draft_system()) {
            call.kind = "draft";
            script = draft;
        } else {
            call.kind = "other";
        }
        int nth = 0;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
            for (const auto& c : m_calls) nth += c.kind == call.kind ? 1 : 0;
        }
        const Answer a = script ? script(call, nth) : Answer{"", 500};
        Reply reply;
        reply.status = a.status;
        reply.stall = a.stall;
        if (a.status == 200) {
            reply.body =
                mireldev::Json{
                    {"choices", mireldev::Json::array({{{"index", 0},
                                                        {"finish_reason", "stop"},
                                                        {"message", {{"role", "assistant"}, {"content", a.text}}}}})}}
                    .dump();
        } else {
            reply.body = mireldev::Json{{"error", {{"message", a.text}}}}.dump();
        }
        return reply;
    }

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The index lines of a ranking prompt ("{i}: {Title} | {Funder} | {Source} |
// Fit {Fit} | {Notes}"), split into their fields.
struct ListedRow {
    int index = -1;
    std::string title, funder, source, fit;
};
inline std::vector<ListedRow> listed_rows(const std::string& prompt) {
    std::vector<ListedRow> rows;
    const auto start = prompt.find("Opportunities:\n");
    if (start == std::string::npos) return rows;
    std::size_t at = start + std::string("Opportunities:\n").size();
    while (at < prompt.size()) {
        auto end = prompt.find('\n', at);
        if (end == std::string::npos) end = prompt.size();
        const std::string line = prompt.substr(at, end - at);
        at = end + 1;
        const auto colon = line.find(": ");
        // A note that runs over several lines continues the row before.
        if (colon == 0 || colon == std::string::npos || line.find_first_not_of("0123456789") != colon) {
            continue;
        }
        ListedRow row;
        row.index = std::stoi(line.substr(0, colon));
        // A title may hold " | " itself: the fields are read from the right.
        const std::string fields = line.substr(colon + 2);
        const auto fit = fields.rfind(" | Fit ");
        if (fit != std::string::npos) {
            const auto fit_end = fields.find(" | ", fit + 7);
            row.fit = fields.substr(fit + 7, fit_end == std::string::npos ? std::string::npos : fit_end - fit - 7);
            std::string left = fields.substr(0, fit);
            const auto s1 = left.rfind(" | ");
            row.source = left.substr(s1 + 3);
            left = left.substr(0, s1);
            const auto s2 = left.rfind(" | ");
            row.funder = left.substr(s2 + 3);
            row.title = left.substr(0, s2);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace testsupport

#include "core/ai/llm_wire.h"

#include "core/util/utf8.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace mireldev {

namespace {
constexpr std::size_t DETAIL_CHARS = 200;
// A shorter tail that matches the key's start is too likely to be chance.
constexpr std::size_t MIN_SECRET_TAIL = 6;

std::string str(std::string_view s) { return std::string(s); }

// A user-typed model name becomes one path segment, whatever it holds: a
// "/", "?" or "#" in it must not change which address is asked.
std::string path_segment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::optional<Json> parse_json(const std::string& body) {
    JsonRead read = read_json(body);
    if (!read.ok()) return std::nullopt;
    return std::optional<Json>(std::move(read.value));
}

// A body read_json refuses; carries the reader's description.
struct UnreadableBody {
    std::string error;
};

// The Anthropic client has no wording of its own for a malformed success
// body: the JSON reader's description is the message.
std::string anthropic_text(const std::string& body) {
    JsonRead read = read_json(body);
    if (!read.ok()) throw UnreadableBody{read.error};
    const Json data = std::move(read.value);
    if (data.is_object()) {
        auto it = data.find("content");
        if (it == data.end() || it->is_null()) return {};
    }
    std::vector<std::string> texts;
    for (const Json& block : data.at("content").get_ref<const Json::array_t&>()) {
        if (block.value("type", std::string()) == "text") texts.push_back(block.at("text").get<std::string>());
    }
    return trim(join_lines(texts));
}

struct ShapeError {};

// "No choices" (absent, null or empty) is the empty reply; anything else out
// of shape, a null content included, is a format error.
std::string openai_text(const std::string& body) {
    const auto data = parse_json(body);
    if (!data || !data->is_object()) throw ShapeError{};
    auto choices = data->find("choices");
    if (choices == data->end() || choices->is_null()) return {};
    if (!choices->is_array()) throw ShapeError{};
    if (choices->empty()) return {};
    const Json& first = choices->front();
    if (!first.is_object()) throw ShapeError{};
    auto message = first.find("message");
    if (message == first.end() || !message->is_object()) throw ShapeError{};
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) throw ShapeError{};
    return trim(content->get<std::string>());
}

// A blocked reply has no candidates, or a candidate without content or
// parts: that is the empty reply, not a format error.
std::string gemini_text(const std::string& body) {
    const auto data = parse_json(body);
    if (!data || !data->is_object()) throw ShapeError{};
    auto candidates = data->find("candidates");
    if (candidates == data->end() || candidates->is_null()) return {};
    if (!candidates->is_array()) throw ShapeError{};
    if (candidates->empty()) return {};
    const Json& first = candidates->front();
    if (!first.is_object()) throw ShapeError{};
    auto content = first.find("content");
    if (content == first.end() || content->is_null()) return {};
    if (!content->is_object()) throw ShapeError{};
    auto parts = content->find("parts");
    if (parts == content->end() || parts->is_null()) return {};
    if (!parts->is_array()) throw ShapeError{};
    std::vector<std::string> texts;
    for (const Json& part : *parts) {
        if (!part.is_object()) throw ShapeError{};
        auto text = part.find("text");
        if (text == part.end() || text->is_null()) {
            texts.emplace_back();
        } else if (text->is_string()) {
            texts.push_back(text->get<std::string>());
        } else {
            throw ShapeError{};
        }
    }
    return trim(join_lines(texts));
}
}  // namespace

std::string without_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return str(url);
}

std::string without_secret(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    constexpr std::string_view MASK = "***";
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + MASK.size())) {
        text.replace(pos, secret.size(), MASK);
    }
    // A text cut to length may end in the first part of the key.
    for (std::size_t n = std::min(text.size(), secret.size() - 1); n >= MIN_SECRET_TAIL; --n) {
        if (std::string_view(text).substr(text.size() - n) == secret.substr(0, n)) {
            text.replace(text.size() - n, n, MASK);
            break;
        }
    }
    return text;
}

LlmRequest anthropic_request(const LlmTarget& target, std::string_view system, std::string_view prompt,
                             int max_tokens) {
    LlmRequest r;
    r.url = target.base_url;
    r.headers = {{"x-api-key", target.key}, {"anthropic-version", str(ANTHROPIC_VERSION)}};
    r.body = Json::object();
    r.body["model"] = target.model.empty() ? str(DEFAULT_MODEL) : target.model;
    r.body["max_tokens"] = max_tokens;
    r.body["system"] = str(system);
    r.body["messages"] = Json::array({Json{{"role", "user"}, {"content", str(prompt)}}});
    r.connect_timeout = ANTHROPIC_TIMEOUT;
    r.read_timeout = ANTHROPIC_TIMEOUT;
    return r;
}

LlmRequest openai_request(const LlmTarget& target, std::string_view system, std::string_view prompt, int max_tokens) {
    LlmRequest r;
    r.url = without_trailing_slashes(target.base_url) + "/chat/completions";
    if (!target.key.empty()) r.headers.emplace_back("Authorization", "Bearer " + target.key);
    r.body = Json::object();
    r.body["model"] = target.model;
    r.body["max_tokens"] = max_tokens;
    r.body["messages"] = Json::array(
        {Json{{"role", "system"}, {"content", str(system)}}, Json{{"role", "user"}, {"content", str(prompt)}}});
    r.connect_timeout = OPENAI_CONNECT_TIMEOUT;
    r.read_timeout = OPENAI_READ_TIMEOUT;
    return r;
}

LlmRequest gemini_request(const LlmTarget& target, std::string_view system, std::string_view prompt, int max_tokens) {
    LlmRequest r;
    r.url = without_trailing_slashes(target.base_url) + "/models/" + path_segment(target.model) + ":generateContent";
    // In a header rather than the `key` query parameter, which the service
    // also accepts: an address ends up in proxy and server logs.
    if (!target.key.empty()) r.headers.emplace_back("x-goog-api-key", target.key);
    r.body = Json::object();
    r.body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", str(system)}}})}};
    r.body["contents"] = Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", str(prompt)}}})}}});
    r.body["generationConfig"] = Json{{"maxOutputTokens", max_tokens}};
    r.connect_timeout = GEMINI_TIMEOUT;
    r.read_timeout = GEMINI_TIMEOUT;
    return r;
}

std::string without_reasoning(std::string text) {
    constexpr std::string_view OPEN = "<think>";
    constexpr std::string_view CLOSE = "</think>";
    // Lower-casing ASCII keeps every byte where it was.
    const std::string lower = ascii_lower(text);
    const auto start = lower.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || lower.compare(start, OPEN.size(), OPEN) != 0) return text;
    const auto close = lower.find(CLOSE, start + OPEN.size());
    // A reply cut off while thinking: all of it is better than nothing.
    if (close == std::string::npos) return text;
    std::string answer = trim(std::string_view(text).substr(close + CLOSE.size()));
    return answer.empty() ? text : answer;
}

std::string reply_text(const LlmTarget& target, const std::string& body) {
    std::string text;
    switch (target.kind) {
        case ProviderKind::anthropic: try { text = anthropic_text(body);
            } catch (const Json::exception& e) {
                throw LlmError(without_secret(e.what(), target.key));
            } catch (const UnreadableBody& e) {
                throw LlmError(without_secret(e.error, target.key));
            }
            if (text.empty()) throw LlmError("Anthropic returned an empty response.");
            return without_reasoning(std::move(text));
        case ProviderKind::openai: try { text = openai_text(body);
            } catch (const ShapeError&) {
                throw LlmError(target.label + " returned an unexpected response format.");
            }
            if (text.empty()) throw LlmError(target.label + " returned an empty response.");
            return without_reasoning(std::move(text));
        case ProviderKind::gemini: try { text = gemini_text(body);
            } catch (const ShapeError&) {
                throw LlmError("Google Gemini returned an unexpected response format.");
            }
            if (text.empty())
                throw LlmError("Google Gemini returned an empty response (it may have blocked the content).");
            return without_reasoning(std::move(text));
    }
    throw LlmError(target.label + " returned an unexpected response format.");
}

std::string error_detail(ProviderKind kind, const std::string& body, std::string_view secret) {
    JsonRead read = read_json(body);
    // Masked before the cut: a key the server echoes across the cut would
    // otherwise keep its first characters.
    if (read.status == JsonReadStatus::not_json) {
        return without_secret(utf8_left(without_secret(body, secret), DETAIL_CHARS), secret);
    }
    // Nested too deep is JSON, just not an error record.
    if (!read.ok() || !read.value.is_object()) return {};
    const Json& data = read.value;
    auto error = data.find("error");
    if (error == data.end()) return {};
    if (error->is_object()) return json_text(*error, "message");
    if (kind == ProviderKind::openai && error->is_string()) return error->get<std::string>();
    return {};
}

std::string status_message(const LlmTarget& target, int status, const std::string& body) {
    const std::string code = std::to_string(status);
    switch (target.kind) {
        case ProviderKind::anthropic:
            if (status == 401) return "Anthropic rejected the API key (401). Check it in Settings.";
            if (status == 429) return "Rate limited by Anthropic (429). Try again shortly.";
            return "Anthropic error " + code + ": " +
                   without_secret(error_detail(target.kind, body, target.key), target.key);
        case ProviderKind::gemini:
            if (status == 400 || status == 401 || status == 403) {
                return "Google Gemini rejected the request/key (" + code + "). Check the API key in Settings.";
            }
            if (status == 429) return "Rate limited by Google Gemini (429). Try again shortly.";
            return "Google Gemini error " + code + ": " +
                   without_secret(error_detail(target.kind, body, target.key), target.key);
        case ProviderKind::openai: break;
    }
    if (status == 401) return target.label + " rejected the API key (401). Check it in Settings.";
    if (status == 404) {
        return target.label + " has no model '" + target.model +
               "' (404). Pick or type a valid model name in Settings.";
    }
    if (status == 429) return "Rate limited by " + target.label + " (429). Try again shortly.";
    return target.label + " error " + code + ": " +
           without_secret(error_detail(target.kind, body, target.key), target.key);
}

std::string network_message(const LlmTarget& target, std::string_view error) {
    const std::string what = without_secret(str(error), target.key);
    switch (target.kind) {
        case ProviderKind::anthropic: return "Network error contacting Anthropic: " + what;
        case ProviderKind::gemini: return "Network error contacting Google Gemini: " + what;
        case ProviderKind::openai: break;
    }
    return "Network error contacting " + target.label + " at " + target.base_url + ": " + what;
}

}  // namespace mireldev

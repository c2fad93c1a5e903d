/*
 * Turns a service name into the base address that requests and links are built on. The caller's
 * JSON is tried first, through json_text, and the compiled-in table answers when that yields
 * nothing. Both paths return a new string, and a name found in neither place comes back as ""
 * instead of raising an error.
 */
#include "core/service_hosts.h"

#include <array>
#include <utility>

namespace mireldev {

namespace {
// The length is written out, so adding a row means raising 17 too; surplus rows do not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kDefaults{{
    {"grants_gov_api", "https://api.grants.gov"},
    {"grants_gov_attachments", "https://apply07.grants.gov"},
    {"grants_gov_site", "https://www.grants.gov"},
    {"usaspending_api", "https://api.usaspending.gov"},
    {"usaspending_site", "https://www.usaspending.gov"},
    {"grantwatch", "https://www.grantwatch.com"},
    {"propublica_api", "https://projects.propublica.org"},
    {"propublica_site", "https://projects.propublica.org"},
    {"web_search", "https://www.google.com"},
    {"org_site", "https://www.corvell.org"},
    {"anthropic", "https://api.anthropic.com"},
    {"openai", "https://api.openai.com"},
    {"google_gemini", "https://generativelanguage.googleapis.com"},
    {"groq", "https://api.groq.com"},
    {"openrouter", "https://openrouter.ai"},
    {"ollama_office", "http://ollama.corvell.local:11434/v1"},
    {"updates", "https://updates.corvell.org"},
}};
}  // namespace

std::string default_service_host(std::string_view name) {
    for (const auto& [key, value] : kDefaults) {
        if (key == name) return std::string(value);
    }
    return {};
}

std::string service_host(const Json& service_hosts, std::string_view name) {
    // All trailing slashes go, because callers append paths that begin with "/". An override made
    // only of slashes therefore ends up empty and selects the default.
    std::string value = json_text(service_hosts, name);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value.empty() ? default_service_host(name) : value;
}

}  // namespace mireldev

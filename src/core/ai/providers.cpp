#include "core/ai/providers.h"

#include "core/service_hosts.h"
#include "core/util/utf8.h"

namespace mireldev {

void to_json(Json& j, const ProviderSettings& s) {
    j = Json::object();
    j["api_key"] = s.api_key;
    j["model"] = s.model;
    j["base_url"] = s.base_url;
}

void from_json(const Json& j, ProviderSettings& s) {
    s.api_key = json_text(j, "api_key");
    s.model = json_text(j, "model");
    s.base_url = json_text(j, "base_url");
}

namespace {
std::map<std::string, ProviderSpec> build_registry(const Json& hosts) {
    std::map<std::string, ProviderSpec> r;
    r["ollama"] = {
        "Ollama  (FREE - office network / self-hosted)",
        ProviderKind::openai,
        service_host(hosts, "ollama_office"),
        false,
        true,
        "(no key needed)",
        "https://ollama.com/download",
        {"llama3.1:8b", "llama3.2:3b", "llama3.2:1b", "mistral", "qwen2.5", "gemma2", "phi3"},
        "llama3.1:8b",
        "Completely free and private. Preconfigured for the office Ollama server on the local network, which runs "
        "Llama 3.1 8B, so nothing needs setting up on the office network. To run it on this computer instead, "
        "install Ollama and set the Base URL to http://localhost:11434/v1."};
    r["google"] = {"Google Gemini  (free tier)",
                   ProviderKind::gemini,
                   service_host(hosts, "google_gemini") + "/v1beta",
                   true,
                   true,
                   "Google AI Studio key (AIza...)",
                   "https://aistudio.google.com/app/apikey",
                   {"gemini-2.0-flash", "gemini-2.0-flash-lite", "gemini-1.5-flash", "gemini-1.5-pro"},
                   "gemini-2.0-flash",
                   "Generous free tier. Get a key at aistudio.google.com."};
    r["groq"] = {"Groq  (free tier, very fast)",
                 ProviderKind::openai,
                 service_host(hosts, "groq") + "/openai/v1",
                 true,
                 true,
                 "Groq API key (gsk_...)",
                 "https://console.groq.com/keys",
                 {"llama-3.3-70b-versatile", "llama-3.1-8b-instant", "openai/gpt-oss-120b", "gemma2-9b-it"},
                 "llama-3.3-70b-versatile",
                 "Free tier with fast open models. Get a key at console.groq.com."};
    r["openrouter"] = {"OpenRouter  (free models available)",
                       ProviderKind::openai,
                       service_host(hosts, "openrouter") + "/api/v1",
                       true,
                       true,
                       "OpenRouter key (sk-or-...)",
                       "https://openrouter.ai/keys",
                       {"meta-llama/llama-3.3-70b-instruct:free", "google/gemini-2.0-flash-exp:free",
                        "deepseek/deepseek-chat-v3.1:free", "mistralai/mistral-7b-instruct:free"},
                       "meta-llama/llama-3.3-70b-instruct:free",
                       "One key, many models. Models ending in ':free' cost nothing."};
    r["custom"] = {"Custom  (any OpenAI-compatible server)",
                   ProviderKind::openai,
                   "",
                   false,
                   true,
                   "(optional API key)",
                   "",
                   {},
                   "",
                   "Point at any OpenAI-compatible endpoint (LM Studio, vLLM, Together, a self-hosted gateway...). "
                   "Fill in the base URL and model name."};
    r["anthropic"] = {"Anthropic Claude  (paid)",
                      ProviderKind::anthropic,
                      service_host(hosts, "anthropic") + "/v1/messages",
                      true,
                      false,
                      "Anthropic API key (sk-ant-...)",
                      "https://console.anthropic.com/settings/keys",
                      {"claude-sonnet-5", "claude-opus-4-8", "claude-haiku-4-5"},
                      std::string(DEFAULT_MODEL),
                      "Highest-quality drafts. Paid usage-based key."};
    r["openai"] = {"OpenAI  (paid)",
                   ProviderKind::openai,
                   service_host(hosts, "openai") + "/v1",
                   true,
                   false,
                   "OpenAI API key (sk-...)",
                   "https://platform.openai.com/api-keys",
                   {"gpt-4o-mini", "gpt-4o", "o4-mini"},
                   "gpt-4o-mini",
                   "Paid usage-based key from platform.openai.com."};
    return r;
}
}  // namespace

const std::map<std::string, ProviderSpec>& PROVIDERS() {
    static const std::map<std::string, ProviderSpec> registry = build_registry(Json());
    return registry;
}

const std::vector<std::string>& PROVIDER_ORDER() {
    static const std::vector<std::string> order{"ollama", "google",    "groq",  "openrouter",
                                                "custom", "anthropic", "openai"};
    return order;
}

bool is_known_provider(std::string_view id) { return PROVIDERS().count(std::string(id)) != 0; }

std::string resolve_provider_id(std::string_view id) {
    return is_known_provider(id) ? std::string(id) : std::string(DEFAULT_PROVIDER);
}

ProviderSpec provider_spec(std::string_view id, const Json& service_hosts) {
    const std::string key = resolve_provider_id(id);
    if (service_hosts.is_object() && !service_hosts.empty()) return build_registry(service_hosts).at(key);
    return PROVIDERS().at(key);
}

Json provider_store_from_document(const Json& doc) {
    Json store = Json::object();
    const Json providers = json_object(doc, "providers");
    for (const auto& [id, entry] : providers.items()) {
        ProviderSettings s;
        from_json(entry, s);
        store[id] = s;
    }
    const std::string legacy_key = json_text(doc, "api_key");
    const std::string legacy_model = json_text(doc, "model");
    if (store.empty() && (!legacy_key.empty() || !legacy_model.empty())) {
        const bool has_model = doc.is_object() && doc.contains("model") && doc["model"].is_string();
        store["anthropic"] = ProviderSettings{legacy_key, has_model ? legacy_model : std::string(DEFAULT_MODEL), ""};
    }
    return store;
}

LlmSettings llm_from_document(const Json& doc) {
    LlmSettings llm;
    llm.provider = resolve_provider_id(json_text(doc, "provider"));
    const ProviderSpec spec = provider_spec(llm.provider, json_object(doc, "service_hosts"));
    const Json store = provider_store_from_document(doc);
    ProviderSettings stored;
    if (store.contains(llm.provider)) from_json(store[llm.provider], stored);
    llm.api_key = trim(stored.api_key);
    llm.model = stored.model;
    llm.model = resolve_model(llm);
    llm.base_url = trim(stored.base_url.empty() ? spec.base_url : stored.base_url);
    if (llm.base_url.empty()) llm.base_url = spec.base_url;
    return llm;
}

std::string short_name(const ProviderSpec& spec) {
    const auto cut = spec.label.find("  ");
    return trim(cut == std::string::npos ? spec.label : spec.label.substr(0, cut));
}

std::string resolve_model(const LlmSettings& settings) {
    std::string model = trim(settings.model);
    return model.empty() ? provider_spec(settings.provider).default_model : model;
}

}  // namespace mireldev

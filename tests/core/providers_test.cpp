/*
 * Checks the table of AI providers and the functions that turn a stored choice into usable
 * settings. One test compares the registry with an independent copy of the expected values; the
 * others cover the fallback to the default provider, the replacement of base addresses by
 * configured hosts, the choice of model and the JSON form of the settings. Only data and lookups
 * are exercised, so no request is sent.
 */
#include "core/ai/providers.h"

#include <gtest/gtest.h>

using namespace mireldev;

namespace {
// Holds the expected values apart from the registry, so an edit to the registry alone makes the
// test fail.
struct RegistryRow {
    const char* id;
    const char* short_name;
    ProviderKind kind;
    bool needs_key;
    bool free;
    const char* default_model;
    std::size_t model_count;
    const char* base_url;
};

// A new or changed provider needs its row here as well, and its id in the order list further down.
const RegistryRow ROWS[] = {
    {"ollama", "Ollama", ProviderKind::openai, false, true, "llama3.1:8b", 7, "http://ollama.corvell.local:11434/v1"},
    {"google", "Google Gemini", ProviderKind::gemini, true, true, "gemini-2.0-flash", 4,
     "https://generativelanguage.googleapis.com/v1beta"},
    {"groq", "Groq", ProviderKind::openai, true, true, "llama-3.3-70b-versatile", 4, "https://api.groq.com/openai/v1"},
    {"openrouter", "OpenRouter", ProviderKind::openai, true, true, "meta-llama/llama-3.3-70b-instruct:free", 4,
     "https://openrouter.ai/api/v1"},
    {"custom", "Custom", ProviderKind::openai, false, true, "", 0, ""},
    {"anthropic", "Anthropic Claude", ProviderKind::anthropic, true, false, "claude-sonnet-5", 3,
     "https://api.anthropic.com/v1/messages"},
    {"openai", "OpenAI", ProviderKind::openai, true, false, "gpt-4o-mini", 3, "https://api.openai.com/v1"},
};

TEST(Providers, RegistryMatchesTheTable) {
    // The loop visits only the ids listed in ROWS, so the equal size is what reveals an extra
    // provider.
    ASSERT_EQ(PROVIDERS().size(), std::size(ROWS));
    for (const RegistryRow& row : ROWS) {
        SCOPED_TRACE(row.id);
        const ProviderSpec& spec = PROVIDERS().at(row.id);
        EXPECT_EQ(short_name(spec), row.short_name);
        EXPECT_EQ(spec.kind, row.kind);
        EXPECT_EQ(spec.needs_key, row.needs_key);
        EXPECT_EQ(spec.free, row.free);
        EXPECT_EQ(spec.default_model, row.default_model);
        EXPECT_EQ(spec.models.size(), row.model_count);
        // Where models are offered, the default is the first of them. The custom provider has
        // neither a list nor a default.
        if (!spec.models.empty()) {
            EXPECT_EQ(spec.models.front(), spec.default_model);
        }
        EXPECT_EQ(spec.base_url, row.base_url);
        // name, two spaces, parenthesised remark
        EXPECT_NE(spec.label.find("  ("), std::string::npos);
        EXPECT_EQ(spec.label.back(), ')');
        EXPECT_FALSE(spec.key_hint.empty());
        EXPECT_FALSE(spec.note.empty());
        // Every provider except custom must name a place to sign up.
        EXPECT_EQ(spec.signup.empty(), std::string(row.id) == "custom");
    }
    EXPECT_EQ(PROVIDER_ORDER(),
              (std::vector<std::string>{"ollama", "google", "groq", "openrouter", "custom", "anthropic", "openai"}));
}

TEST(Providers, UnknownOrEmptyIdIsTheDefaultProvider) {
    EXPECT_EQ(DEFAULT_PROVIDER, "ollama");
    // Ids are matched exactly: capitals or a trailing blank make an id unknown, and it then falls
    // back to ollama.
    for (const char* id : {"", "nonesuch", "OLLAMA", "anthropic "}) {
        EXPECT_EQ(provider_spec(id).label, PROVIDERS().at("ollama").label) << id;
        EXPECT_EQ(resolve_provider_id(id), "ollama") << id;
    }
    EXPECT_EQ(resolve_provider_id("groq"), "groq");
}

TEST(Providers, ServiceHostsOverrideVendorHosts) {
    // The host keys are not always the provider ids: google is looked up as google_gemini and
    // ollama as ollama_office.
    const Json hosts = {{"google_gemini", "http://127.0.0.1:9/"},
                        {"ollama_office", "http://127.0.0.1:8/v1"},
                        {"anthropic", "http://127.0.0.1:7"},
                        {"groq", 12}};
    // The trailing slash of the host does not double, and the vendor's path is added. For ollama
    // the host already ends in /v1, which is not added again.
    EXPECT_EQ(provider_spec("google", hosts).base_url, "http://127.0.0.1:9/v1beta");
    EXPECT_EQ(provider_spec("ollama", hosts).base_url, "http://127.0.0.1:8/v1");
    EXPECT_EQ(provider_spec("anthropic", hosts).base_url, "http://127.0.0.1:7/v1/messages");
    EXPECT_EQ(provider_spec("groq", hosts).base_url, "https://api.groq.com/openai/v1");  // not text: default
    EXPECT_EQ(provider_spec("custom", hosts).base_url, "");
}

TEST(Providers, ResolveModel) {
    struct Case {
        LlmSettings settings;
        const char* model;
    };
    // The third setting is the model. It is trimmed, and a blank one gives way to the provider's
    // default, so three blanks for anthropic give claude-sonnet-5. An unknown provider uses
    // ollama's default but keeps a model that was typed in.
    const Case cases[] = {
        {{}, "llama3.1:8b"},
        {{"google", "", "", ""}, "gemini-2.0-flash"},
        {{"google", "", "  gemini-1.5-pro \n", ""}, "gemini-1.5-pro"},
        {{"anthropic", "", "   ", ""}, "claude-sonnet-5"},
        {{"custom", "", "", ""}, ""},
        {{"custom", "", "llama3", ""}, "llama3"},
        {{"mystery", "", "", ""}, "llama3.1:8b"},
        {{"mystery", "", "phi3", ""}, "phi3"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_model(c.settings), c.model) << c.settings.provider;
}

TEST(Providers, ProviderSettingsRoundTrip) {
    const ProviderSettings s{"", "gpt-4o", "http://example.invalid/v1"};
    Json j = s;
    EXPECT_EQ(j.dump(), R"({"api_key":"","model":"gpt-4o","base_url":"http://example.invalid/v1"})");
    ProviderSettings back;
    // A number where text is expected leaves the model empty instead of throwing, and the missing
    // api_key is tolerated.
    from_json(Json{{"model", 5}, {"base_url", "x"}}, back);
    EXPECT_EQ(back.model, "");
    EXPECT_EQ(back.base_url, "x");
}
}  // namespace

#pragma once
// The language-model provider registry and the per-provider settings.
#include "core/util/json.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

enum class ProviderKind { anthropic, openai, gemini };

struct ProviderSpec {
    std::string label;
    ProviderKind kind = ProviderKind::openai;
    std::string base_url;
    bool needs_key = false;
    bool free = false;
    std::string key_hint;
    std::string signup;
    std::vector<std::string> models;
    std::string default_model;
    std::string note;
};

// What a model call needs; built afresh for every AI action.
struct LlmSettings {
    std::string provider;
    std::string api_key;
    std::string model;
    std::string base_url;
};

// What the document stores per provider id under `providers`.
struct ProviderSettings {
    std::string api_key;
    std::string model;
    std::string base_url;
};
void to_json(Json& j, const ProviderSettings& s);
void from_json(const Json& j, ProviderSettings& s);

inline constexpr std::string_view DEFAULT_PROVIDER = "ollama";
inline constexpr std::string_view DEFAULT_MODEL = "claude-sonnet-5";
inline constexpr std::string_view ANTHROPIC_VERSION = "2023-06-01";

// The registry with the default hosts, keyed by id.
const std::map<std::string, ProviderSpec>& PROVIDERS();
// The order of the Settings list.
const std::vector<std::string>& PROVIDER_ORDER();

// True when `id` names a registry entry.
bool is_known_provider(std::string_view id);

// The entry of `id`; the DEFAULT_PROVIDER entry for "" or an unknown id.
// With `service_hosts` (the document's value), vendor hosts are overridden.
ProviderSpec provider_spec(std::string_view id, const Json& service_hosts = Json());

// `id` when it is in the registry, otherwise DEFAULT_PROVIDER.
std::string resolve_provider_id(std::string_view id);

// The label cut at its first double space, trimmed: "Anthropic Claude".
std::string short_name(const ProviderSpec& spec);

// The per-provider settings a document holds, as a `providers` object keyed
// by id. An old document without one keeps its single key and model as the
// Anthropic entry.
Json provider_store_from_document(const Json& doc);

// What the Settings tab shows for a document's chosen provider, read as a
// model call reads it (trimmed; a blank model or host is the registry's).
LlmSettings llm_from_document(const Json& doc);

// The model a call with `settings` uses: the trimmed `model`, or the
// registry default of the provider ("" for `custom`).
std::string resolve_model(const LlmSettings& settings);

}  // namespace mireldev

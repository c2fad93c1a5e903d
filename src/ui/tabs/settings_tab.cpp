#include "ui/tabs/settings_tab.h"

#include "core/util/utf8.h"

namespace mireldev::ui {

SettingsTab::SettingsTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("settingsTab");
}

void SettingsTab::_load_profile_into_ui() {
    const Json& doc = m_ctx.cfg();
    m_profile = profile_from_document(doc);

    m_store = Json::object();
    const Json providers = json_object(doc, "providers");
    for (const auto& [id, entry] : providers.items()) {
        if (!entry.is_object()) continue;
        ProviderSettings s;
        from_json(entry, s);
        m_store[id] = s;
    }
    const std::string legacy_key = json_text(doc, "api_key");
    const std::string legacy_model = json_text(doc, "model");
    if (m_store.empty() && (!legacy_key.empty() || !legacy_model.empty())) {
        const bool has_model = doc.is_object() && doc.contains("model") && doc["model"].is_string();
        m_store["anthropic"] = ProviderSettings{legacy_key, has_model ? legacy_model : std::string(DEFAULT_MODEL), ""};
    }
    m_active = resolve_provider_id(json_text(doc, "provider"));
    emit provider_changed();
}

OrgProfile SettingsTab::_profile() const { return m_profile; }

LlmSettings SettingsTab::_llm() const {
    const std::string id = m_active.empty() ? std::string(DEFAULT_PROVIDER) : m_active;
    const ProviderSpec spec = provider_spec(id, json_object(m_ctx.cfg(), "service_hosts"));
    ProviderSettings stored;
    if (m_store.contains(id)) from_json(m_store[id], stored);
    else stored.model = spec.default_model;
    LlmSettings llm;
    llm.provider = id;
    llm.api_key = trim(stored.api_key);
    llm.model = trim(stored.model).empty() ? spec.default_model : trim(stored.model);
    llm.base_url = trim(stored.base_url).empty() ? spec.base_url : trim(stored.base_url);
    return llm;
}

void SettingsTab::_stash_current_provider() {
    // The controls arrive with the full Settings page; until then the store
    // already holds what is shown.
}

}  // namespace mireldev::ui

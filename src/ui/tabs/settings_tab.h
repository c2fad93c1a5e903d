#pragma once
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "ui/app_context.h"

#include <QWidget>

namespace mireldev::ui {

// The profile, knowledge base and model provider settings. Holds the
// in-memory provider store: every provider visited in this run and every
// provider loaded from the document, each with its own key, model and address.
class SettingsTab final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTab(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the profile and the provider store from the document, applying
    // the single-provider legacy rule.
    void _load_profile_into_ui();
    // The profile as the Settings controls show it.
    OrgProfile _profile() const;
    // Model settings built afresh from the selected provider.
    LlmSettings _llm() const;
    // Files the visible key, model and address under the active provider.
    void _stash_current_provider();

    // The active provider id ("" when none is active).
    std::string active_provider() const { return m_active; }
    // The whole provider store, id -> ProviderSettings record, in insertion order.
    const Json& provider_store() const { return m_store; }

signals:
    void provider_changed();

private:
    AppContext& m_ctx;
    OrgProfile m_profile;
    std::string m_active;
    Json m_store = Json::object();
};

}  // namespace mireldev::ui

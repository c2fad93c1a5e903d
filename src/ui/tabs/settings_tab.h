#pragma once
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "ui/app_context.h"
#include "ui/pages/page.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace mireldev::ui {

// The profile, knowledge base and model provider settings, data and
// appearance buttons, and About. Every edit goes into the document when it is
// made. Holds the provider store: every provider visited in this run or
// loaded from the document, each with its own key, model and address, so
// switching providers loses nothing typed.
class SettingsTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::settings;
    static constexpr const char* TITLE = "\u2699  Settings";

    explicit SettingsTab(AppContext& ctx, QWidget* parent = nullptr);

    // Page
    bool shows(Section section) const override {
        return section == Section::profile || section == Section::providers || section == Section::preferences ||
               section == Section::whole;
    }
    void show_section(Section section) override;

    // Writes every field into the document as the tab shows it (the profile
    // trimmed, each provider with its defaults filled in): Save Settings, a
    // backup and the close store the settings in the form the tab reads.
    void commit_all();

    void _load_profile_into_ui();
    void _load_providers_into_ui();
    OrgProfile _profile() const;
    LlmSettings _llm() const;
    bool _ai_needs_key() const;
    void _warn_no_key(const QString& phrase = QStringLiteral("this AI feature"));
    void _stash_current_provider();
    void _on_provider_changed();

    // The active provider id ("" when none is active).
    std::string active_provider() const { return m_active.value_or(""); }
    // The whole provider store, id -> ProviderSettings record, in insertion order.
    const Json& provider_store() const { return m_store; }
    void set_dark_checked(bool on);
    // Shows the document's "check on start" setting again (after a restore).
    void set_watch_checked(bool on);

    // The update button, driven by the window's manual update check.
    QPushButton* update_btn() const { return m_update_btn; }

signals:
    void save_requested();
    void backup_requested();
    void restore_requested();
    void dark_toggled(bool on);
    void check_updates_requested();

private:
    QWidget* build_profile_group();
    QWidget* build_knowledge_group();
    QWidget* build_ai_group();
    QWidget* build_data_group();
    QWidget* build_about_group();
    std::string selected_provider_id() const;
    void connect_edits();
    // The provider store and the chosen provider into the document.
    void commit_ai_settings();

    AppContext& m_ctx;
    std::optional<std::string> m_active;
    // True while the fields are filled from the document.
    bool m_loading = false;
    Json m_store = Json::object();

    QLineEdit* m_org_input = nullptr;
    QLineEdit* m_ein_input = nullptr;
    QLineEdit* m_loc_input = nullptr;
    QLineEdit* m_contact_input = nullptr;
    QLineEdit* m_mission_input = nullptr;
    QLineEdit* m_program_input = nullptr;
    QSpinBox* m_amount_input = nullptr;
    QLineEdit* m_years_input = nullptr;
    QLineEdit* m_budget_input = nullptr;
    QPlainTextEdit* m_impact_input = nullptr;
    QPlainTextEdit* m_background_input = nullptr;
    QComboBox* m_provider_combo = nullptr;
    QLineEdit* m_apikey_input = nullptr;
    QCheckBox* m_showkey = nullptr;
    QLabel* m_key_store_label = nullptr;
    QComboBox* m_model_combo = nullptr;
    QLabel* m_baseurl_label = nullptr;
    QLineEdit* m_baseurl_input = nullptr;
    QLabel* m_signup_link = nullptr;
    QCheckBox* m_dark_check = nullptr;
    QCheckBox* m_watch_check = nullptr;
    QPushButton* m_update_btn = nullptr;
};

}  // namespace mireldev::ui

/*
 * Builds the Settings page and keeps its fields and the shared document in step. Edits go from the
 * widgets' signals into the document as they are made, and show_section brings the document's
 * values back into the widgets. While fields are being filled m_loading is set, so that loading is
 * not taken for editing. The provider fields show one provider at a time: m_store holds the
 * settings by provider id and m_active names the one on display, whose fields must be stashed
 * before others are loaded or the store is committed. Save, backup, restore, dark mode and update
 * checks are only passed on as signals.
 */
#include "ui/tabs/settings_tab.h"

#include "core/constants.h"
#include "core/storage/storage.h"
#include "core/util/utf8.h"
#include "core/watch/saved_search_news.h"
#include "ui/text_conv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mireldev::ui {

namespace {
// Text is trimmed as it is read, so a field holding nothing but spaces counts as empty, for the
// API key check as well.
std::string text_of(const QLineEdit* e) { return trim(e->text().toStdString()); }
std::string text_of(const QPlainTextEdit* e) { return trim(e->toPlainText().toStdString()); }

QLineEdit* line(const char* name, const char* placeholder) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    // A long mission or contact reads from its start once the user moves on.
    QObject::connect(e, &QLineEdit::editingFinished, e, [e] { e->setCursorPosition(0); });
    return e;
}

// Filled fields show their start, not the end where setText leaves the cursor.
void set_text(QLineEdit* e, const std::string& text) {
    // setText emits textChanged just as typing does, so callers set m_loading first to keep the
    // value from being written back.
    e->setText(QString::fromStdString(text));
    e->setCursorPosition(0);
}

QPlainTextEdit* multi(const char* name, const QString& placeholder) {
    auto* e = new QPlainTextEdit;
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    // Caps the box at a few lines so that long texts scroll inside it instead of stretching the
    // page.
    e->setMaximumHeight(84);
    return e;
}
}  // namespace

// The builders create the widgets that connect_edits hooks up, so it must come last. The profile
// and provider fields are still without document values at the end; those come with show_section.
SettingsTab::SettingsTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("settingsTab");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_profile_group());
    layout->addWidget(build_knowledge_group());
    layout->addWidget(build_ai_group());
    auto* save = new QPushButton("Save Settings");
    save->setObjectName("save_settings_btn");
    connect(save, &QPushButton::clicked, this, &SettingsTab::save_requested);
    layout->addWidget(save);
    layout->addWidget(build_data_group());
    layout->addWidget(build_about_group());
    // The label is read as rich text, hence the &amp; in the fixed part. The path is escaped so
    // that a folder name with & or < in it is shown literally.
    auto* path = new QLabel("<i>Config &amp; pipeline stored at " + qs_path(CONFIG_PATH()).toHtmlEscaped() + "</i>");
    path->setObjectName("config_path_label");
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(path);
    layout->addStretch(1);
    connect_edits();
}

void SettingsTab::connect_edits() {
    // Every edit goes into the document as it is made; loading the fields
    // from the document writes nothing back.
    const auto profile_edited = [this] {
        if (m_loading) return;
        const Document::Origin self(m_ctx.document(), this);
        // One changed field rewrites the whole profile, gathered afresh from the widgets, so no
        // field needs a handler of its own.
        m_ctx.document().set_profile(_profile());
    };
    for (QLineEdit* e : {m_org_input, m_ein_input, m_loc_input, m_contact_input, m_mission_input, m_program_input,
                         m_years_input, m_budget_input}) {
        connect(e, &QLineEdit::textChanged, this, profile_edited);
    }
    for (QPlainTextEdit* e : {m_impact_input, m_background_input}) {
        connect(e, &QPlainTextEdit::textChanged, this, profile_edited);
    }
    connect(m_amount_input, &QSpinBox::valueChanged, this, profile_edited);
    const auto ai_edited = [this] {
        if (m_loading) return;
        // commit_ai_settings writes m_store and does not look at the fields, so the edit has to be
        // stashed there first.
        _stash_current_provider();
        commit_ai_settings();
    };
    connect(m_apikey_input, &QLineEdit::textChanged, this, ai_edited);
    connect(m_baseurl_input, &QLineEdit::textChanged, this, ai_edited);
    // In an editable combo this signal covers both picking a model and typing a name.
    connect(m_model_combo, &QComboBox::currentTextChanged, this, ai_edited);
}

// Pushes what the fields hold into the document in one go, without the m_loading test of the edit
// handlers. The stash comes before the AI commit for the same reason as in ai_edited.
void SettingsTab::commit_all() {
    const Document::Origin self(m_ctx.document(), this);
    m_ctx.document().set_profile(_profile());
    _stash_current_provider();
    commit_ai_settings();
}

// Hands over the whole store, so the settings of providers that are not on display are kept as
// well. Callers bring m_store up to date first.
void SettingsTab::commit_ai_settings() {
    const Document::Origin self(m_ctx.document(), this);
    m_ctx.document().set_ai_settings(active_provider(), m_store);
}

// Refreshes the widgets that belong to a changed section. Section::whole is not tested for the
// providers because _load_profile_into_ui ends by loading them too.
void SettingsTab::show_section(Section section) {
    if (section == Section::profile || section == Section::whole) _load_profile_into_ui();
    if (section == Section::providers) _load_providers_into_ui();
    if (section == Section::preferences || section == Section::whole) {
        set_dark_checked(json_bool(m_ctx.document().data(), "dark"));
        set_watch_checked(json_bool(m_ctx.document().data(), std::string(WATCH_ON_START_KEY)));
    }
}

QWidget* SettingsTab::build_profile_group() {
    auto* group = new QGroupBox("Organization Profile (used to write application drafts)");
    auto* grid = new QGridLayout(group);
    m_org_input = line("org_input", "The Corvell - Seattle Corps");
    m_ein_input = line("ein_input", "EIN / UEI");
    m_loc_input = line("loc_input", "City, State");
    m_contact_input = line("contact_input", "Name, title, phone, email");
    m_mission_input = line("mission_input", "One-sentence mission statement");
    m_program_input = line("program_input", "Program/project this grant would fund");
    m_amount_input = new QSpinBox;
    m_amount_input->setObjectName("amount_input");
    // The upper limit is the same as the clamp in _load_profile_into_ui; change the two together.
    m_amount_input->setRange(0, 100000000);
    m_amount_input->setPrefix("$ ");
    m_amount_input->setGroupSeparatorShown(true);
    const std::pair<const char*, QWidget*> cells[] = {
        {"Organization:", m_org_input},     {"EIN / UEI:", m_ein_input},   {"Location:", m_loc_input},
        {"Contact:", m_contact_input},      {"Mission:", m_mission_input}, {"Program need:", m_program_input},
        {"Default amount:", m_amount_input}};
    // Two label and field pairs share a grid row, so columns 0 and 2 hold labels and 1 and 3 hold
    // fields. Contact, at index 3, gets row 1 and column 2, with its field in column 3. The bound
    // must match the number of cells.
    for (int i = 0; i < 7; ++i) {
        const int row = i / 2;
        const int col = (i % 2) * 2;
        grid->addWidget(new QLabel(cells[i].first), row, col);
        grid->addWidget(cells[i].second, row, col + 1);
    }
    return group;
}

QWidget* SettingsTab::build_knowledge_group() {
    auto* group = new QGroupBox(
        "Organization Knowledge Base  -  real facts the AI uses to write complete, submission-ready drafts (fewer "
        "[blanks])");
    auto* grid = new QGridLayout(group);
    m_years_input = line("years_input", "e.g., 42 years locally");
    m_budget_input = line("budget_input", "e.g., $2.4M");
    m_impact_input = multi("impact_input",
                           "Key stats & impact - one per line, e.g.\n45,000 meals served in 2025\n3,200 individuals "
                           "housed\n88% of funds to programs");
    m_background_input = multi("background_input",
                               "Background, history & accomplishments the AI can quote: awards, partnerships, track "
                               "record, populations served.");
    grid->addWidget(new QLabel("Years serving:"), 0, 0);
    grid->addWidget(m_years_input, 0, 1);
    grid->addWidget(new QLabel("Annual budget:"), 0, 2);
    grid->addWidget(m_budget_input, 0, 3);
    grid->addWidget(new QLabel("Key stats & impact:"), 1, 0);
    // Spans the three columns beside the label, so the box is as wide as the two pairs in the row
    // above.
    grid->addWidget(m_impact_input, 1, 1, 1, 3);
    grid->addWidget(new QLabel("Background:"), 2, 0);
    grid->addWidget(m_background_input, 2, 1, 1, 3);
    return group;
}

QWidget* SettingsTab::build_ai_group() {
    // In a group box title a single & marks a shortcut letter; the doubled one is displayed as one
    // &.
    auto* group = new QGroupBox("AI Writer && Agent (optional)");
    auto* grid = new QGridLayout(group);

    m_provider_combo = new QComboBox;
    m_provider_combo->setObjectName("provider_combo");
    for (const std::string& id : PROVIDER_ORDER()) {
        // The label is for display and the id is the item's data, which is what
        // selected_provider_id reads and _load_providers_into_ui searches. Each id in
        // PROVIDER_ORDER needs an entry in PROVIDERS, or the lookup fails.
        m_provider_combo->addItem(qs(PROVIDERS().at(id).label), qs(id));
    }
    grid->addWidget(new QLabel("Provider:"), 0, 0);
    grid->addWidget(m_provider_combo, 0, 1, 1, 2);

    m_apikey_input = new QLineEdit;
    m_apikey_input->setObjectName("apikey_input");
    m_apikey_input->setEchoMode(QLineEdit::Password);
    m_showkey = new QCheckBox("Show");
    m_showkey->setObjectName("showkey");
    // Switches only how the key is displayed. The text stays the same, so ai_edited does not run.
    connect(m_showkey, &QCheckBox::toggled, this,
            [this](bool on) { m_apikey_input->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    grid->addWidget(new QLabel("API key:"), 1, 0);
    grid->addWidget(m_apikey_input, 1, 1);
    grid->addWidget(m_showkey, 1, 2);

    m_key_store_label = new QLabel(
        "No system credential store is available: keys you enter here will not be remembered after MirelDev "
        "closes.");
    m_key_store_label->setObjectName("key_store_label");
    m_key_store_label->setWordWrap(true);
    m_key_store_label->setProperty("note", "warning");
    // Only ever hidden here: showing a widget that has no parent yet opens it
    // as a window of its own, which takes the activation from the main one.
    if (m_ctx.keys_remembered()) m_key_store_label->hide();
    grid->addWidget(m_key_store_label, 2, 1, 1, 2);

    m_model_combo = new QComboBox;
    m_model_combo->setObjectName("model_combo");
    // Lets the user enter a model that the provider's list does not have.
    m_model_combo->setEditable(true);
    grid->addWidget(new QLabel("Model:"), 3, 0);
    grid->addWidget(m_model_combo, 3, 1, 1, 2);

    m_baseurl_label = new QLabel("API base URL:");
    m_baseurl_label->setObjectName("baseurl_label");
    m_baseurl_input = line("baseurl_input", "http://localhost:11434/v1");
    grid->addWidget(m_baseurl_label, 4, 0);
    grid->addWidget(m_baseurl_input, 4, 1, 1, 2);

    m_signup_link = new QLabel;
    m_signup_link->setObjectName("signup_link");
    m_signup_link->setWordWrap(true);
    m_signup_link->setTextFormat(Qt::RichText);
    // The label is not set to open links by itself, so a click arrives here and is passed to the
    // desktop service.
    connect(m_signup_link, &QLabel::linkActivated, this, [this](const QString& url) { m_ctx.desktop().open_url(url); });
    grid->addWidget(m_signup_link, 5, 0, 1, 3);

    auto* note = new QLabel(
        "Multiple AI providers are supported, including free and fully-local options (Ollama needs no key and no "
        "internet). The AI never invents facts - it leaves [bracketed] gaps for you to fill.");
    note->setWordWrap(true);
    grid->addWidget(note, 6, 0, 1, 3);

    // Connected only now, so filling the list above fires nothing.
    connect(m_provider_combo, &QComboBox::currentIndexChanged, this, [this] {
        // The switch goes first: it stashes the fields of the provider being left and loads those
        // of the new one, so the commit that follows stores both.
        _on_provider_changed();
        if (!m_loading) commit_ai_settings();
    });
    return group;
}

QWidget* SettingsTab::build_data_group() {
    auto* group = new QGroupBox("Data && Appearance");
    auto* column = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    auto* backup = new QPushButton("Backup All Data...");
    backup->setObjectName("backup_btn");
    auto* restore = new QPushButton("Restore From Backup...");
    restore->setObjectName("restore_btn");
    m_dark_check = new QCheckBox("Dark mode");
    m_dark_check->setObjectName("dark_check");
    // Set before the toggled signal is connected, so building the tab does not announce a change
    // of theme.
    m_dark_check->setChecked(json_bool(m_ctx.document().data(), "dark"));
    connect(backup, &QPushButton::clicked, this, &SettingsTab::backup_requested);
    connect(restore, &QPushButton::clicked, this, &SettingsTab::restore_requested);
    connect(m_dark_check, &QCheckBox::toggled, this, &SettingsTab::dark_toggled);
    row->addWidget(backup);
    row->addWidget(restore);
    row->addWidget(m_dark_check);
    row->addStretch(1);

    // Off unless the user asks: it reaches out to the grant services at start.
    m_watch_check = new QCheckBox("Check my saved searches when MirelDev starts");
    m_watch_check->setObjectName("watch_on_start_check");
    m_watch_check->setToolTip(
        "After start-up, run your saved searches in the background and, once a day, fetch your Grants.gov "
        "pipeline entries again. The status bar says what is new or changed.");
    // As with dark mode, the stored value is set before the connection exists, so it is not
    // written back while the tab is built.
    m_watch_check->setChecked(json_bool(m_ctx.document().data(), std::string(WATCH_ON_START_KEY)));
    connect(m_watch_check, &QCheckBox::toggled, this, [this](bool on) {
        const Document::Origin self(m_ctx.document(), this);
        m_ctx.document().set_value(std::string(WATCH_ON_START_KEY), on);
    });
    column->addWidget(m_watch_check);
    return group;
}

QWidget* SettingsTab::build_about_group() {
    auto* group = new QGroupBox("About && Updates");
    auto* row = new QHBoxLayout(group);
    auto* version = new QLabel(QString("You are running MirelDev <b>%1</b>.").arg(qs(std::string(APP_VERSION))));
    version->setObjectName("version_label");
    version->setTextFormat(Qt::RichText);
    m_update_btn = new QPushButton("Check for updates");
    m_update_btn->setObjectName("update_btn");
    m_update_btn->setToolTip(
        "Ask the MirelDev site whether a newer version has been released. MirelDev also checks once each time it "
        "starts.");
    connect(m_update_btn, &QPushButton::clicked, this, &SettingsTab::check_updates_requested);
    row->addWidget(version);
    row->addWidget(m_update_btn);
    row->addStretch(1);
    return group;
}

// Blocked because the toggled handler writes to the document, and the value being shown has just
// come from there.
void SettingsTab::set_watch_checked(bool on) {
    const QSignalBlocker block(m_watch_check);
    m_watch_check->setChecked(on);
}

// Blocked so that showing the stored value does not emit dark_toggled as if the user had clicked.
void SettingsTab::set_dark_checked(bool on) {
    const QSignalBlocker block(m_dark_check);
    m_dark_check->setChecked(on);
}

void SettingsTab::_load_profile_into_ui() {
    const Json& doc = m_ctx.document().data();
    // Puts the previous value back on leaving the scope, even by an exception. That makes nesting
    // work: the provider loaders set the flag again and return it to true, not to false.
    const QScopedValueRollback loading(m_loading, true);
    const OrgProfile p = profile_from_document(doc);
    set_text(m_org_input, p.org);
    set_text(m_ein_input, p.ein);
    set_text(m_loc_input, p.location);
    set_text(m_contact_input, p.contact);
    set_text(m_mission_input, p.mission);
    set_text(m_program_input, p.program);
    set_text(m_years_input, p.years_serving);
    set_text(m_budget_input, p.annual_budget);
    m_impact_input->setPlainText(qs(p.impact_stats));
    m_background_input->setPlainText(qs(p.background));

    // An absent or empty amount counts as 0; one that is not a number leaves
    // the box as it is.
    const Json profile = json_object(doc, "profile");
    auto it = profile.find("amount_value");
    if (it == profile.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
        m_amount_input->setValue(0);
    } else if (it->is_number()) {
        m_amount_input->setValue(static_cast<int>(p.amount_value));
    } else if (it->is_string()) {
        try {
            std::size_t used = 0;
            const double v = std::stod(it->get<std::string>(), &used);
            // Clamped while still a double, since converting a value outside the range of int is
            // undefined. The text "1e12" ends up as 100000000.
            m_amount_input->setValue(static_cast<int>(std::clamp(v, 0.0, 100000000.0)));
        } catch (const std::exception&) {
        }
    }
    _load_providers_into_ui();
}

// Replaces the store with the document's and shows the active provider. Anything in the provider
// fields that was not committed is discarded.
void SettingsTab::_load_providers_into_ui() {
    const Json& doc = m_ctx.document().data();
    const QScopedValueRollback loading(m_loading, true);
    m_store = provider_store_from_document(doc);
    const std::string active = resolve_provider_id(json_text(doc, "provider"));
    // The credential store may have been attached since the tab was built.
    m_key_store_label->setVisible(!m_ctx.keys_remembered());
    // Without this, the stash at the start of _on_provider_changed would write the old field
    // contents over the store just loaded.
    m_active.reset();
    {
        // The handler is called directly below instead. The signal would not fire if the index
        // stayed the same, and with it unblocked a changed index would run the handler twice.
        const QSignalBlocker block(m_provider_combo);
        const int index = m_provider_combo->findData(qs(active));
        // An id that is not in the list falls back to the first provider.
        m_provider_combo->setCurrentIndex(index >= 0 ? index : 0);
    }
    _on_provider_changed();
}

std::string SettingsTab::selected_provider_id() const {
    const QString id = m_provider_combo->currentData().toString();
    // The id is empty when nothing is selected in the combo; the default provider stands in then.
    return id.isEmpty() ? std::string(DEFAULT_PROVIDER) : id.toStdString();
}

void SettingsTab::_stash_current_provider() {
    // Nothing is on display yet, or the store was just reloaded, so the fields belong to no
    // provider.
    if (!m_active) return;
    // Filed under m_active and not under the combo's selection: when a provider change arrives
    // here, the combo already names the new provider while the fields still hold the old one's
    // values.
    m_store[*m_active] = ProviderSettings{text_of(m_apikey_input), trim(m_model_combo->currentText().toStdString()),
                                          text_of(m_baseurl_input)};
}

// Swaps the provider fields over. Going from A to B, it stashes the fields under A, makes B
// active, then fills them from B's stored settings, with B's defaults for an empty model or base
// URL.
void SettingsTab::_on_provider_changed() {
    _stash_current_provider();
    // Filling the key field emits textChanged. Without the flag, ai_edited would then stash
    // half-filled fields under the new provider and commit them.
    const QScopedValueRollback loading(m_loading, true);
    const std::string id = selected_provider_id();
    const ProviderSpec spec = provider_spec(id, m_ctx.service_hosts());
    ProviderSettings stored;
    // A provider with no entry in the store keeps the empty settings, and the defaults below take
    // over.
    if (m_store.contains(id)) from_json(m_store[id], stored);
    m_active = id;

    {
        const QSignalBlocker block(m_model_combo);
        m_model_combo->clear();
        for (const auto& m : spec.models) m_model_combo->addItem(qs(m));
        // The combo is editable, so a stored model that is missing from the list is still shown as
        // text.
        m_model_combo->setCurrentText(qs(stored.model.empty() ? spec.default_model : stored.model));
    }
    m_apikey_input->setText(qs(stored.api_key));
    m_apikey_input->setPlaceholderText(qs(spec.key_hint));
    // A custom provider may or may not want a key, so its field stays open even where the spec
    // does not require one.
    m_apikey_input->setEnabled(spec.needs_key || id == "custom");

    const bool openai_kind = spec.kind == ProviderKind::openai;
    // Other kinds only have the field hidden. It is still filled below, so the stash and _llm read
    // this provider's address and not the previous one's.
    m_baseurl_label->setVisible(openai_kind);
    m_baseurl_input->setVisible(openai_kind);
    set_text(m_baseurl_input, stored.base_url.empty() ? spec.base_url : stored.base_url);

    // Note and address go into a rich text label, so both are escaped before the link markup is
    // built around them.
    QString signup = qs(spec.note).toHtmlEscaped();
    if (!spec.signup.empty()) {
        const QString url = qs(spec.signup).toHtmlEscaped();
        signup += QString::fromUtf8("  \u00a0 <a href=\"%1\">%1</a>").arg(url);
    }
    // With an empty note the text would begin with the spacing put before the link; trimming
    // removes it, the non-breaking space included.
    m_signup_link->setText(signup.trimmed());
}

OrgProfile SettingsTab::_profile() const {
    OrgProfile p;
    p.org = text_of(m_org_input);
    p.ein = text_of(m_ein_input);
    p.location = text_of(m_loc_input);
    p.contact = text_of(m_contact_input);
    p.mission = text_of(m_mission_input);
    p.program = text_of(m_program_input);
    p.amount_value = m_amount_input->value();
    // Derived from the number just read, so the amount's text and value cannot disagree within one
    // profile.
    p.amount = amount_text(p.amount_value);
    p.years_serving = text_of(m_years_input);
    p.annual_budget = text_of(m_budget_input);
    p.impact_stats = text_of(m_impact_input);
    p.background = text_of(m_background_input);
    return p;
}

// Takes the settings from the fields as they stand, not from the document. A blank model or base
// URL is replaced by the provider's default; a blank key stays blank, and _ai_needs_key tells
// whether that matters.
LlmSettings SettingsTab::_llm() const {
    const std::string id = selected_provider_id();
    const ProviderSpec spec = provider_spec(id, m_ctx.service_hosts());
    LlmSettings llm;
    llm.provider = id;
    llm.api_key = text_of(m_apikey_input);
    const std::string model = trim(m_model_combo->currentText().toStdString());
    llm.model = model.empty() ? spec.default_model : model;
    const std::string base = text_of(m_baseurl_input);
    llm.base_url = base.empty() ? spec.base_url : base;
    return llm;
}

// True only when the selected provider requires a key and the field is blank. A provider that
// needs none passes with an empty field.
bool SettingsTab::_ai_needs_key() const {
    return provider_spec(selected_provider_id()).needs_key && text_of(m_apikey_input).empty();
}

// The phrase completes the sentence "To use ..., pick an AI provider in Settings.", so it should
// name a feature and carry no full stop.
void SettingsTab::_warn_no_key(const QString& phrase) {
    MessageSpec spec;
    spec.icon = MessageIcon::information;
    spec.title = "Choose an AI provider";
    spec.text = QString("To use %1, pick an AI provider in Settings.").arg(phrase);
    spec.informative = QString::fromUtf8(
        "Free options need no paid key \u2014 Ollama (office network) is preselected, or choose Google or Groq's free "
        "tier. Paid keys (Anthropic, OpenAI) also work.");
    spec.buttons = {{"Open Settings", ButtonRole::accept}, {"Not now", ButtonRole::reject}};
    // The answer is compared with 0, the position of "Open Settings" in the list above, so that
    // button must stay first.
    if (m_ctx.dialogs().ask(spec) == 0) m_ctx.open_settings();
}

}  // namespace mireldev::ui

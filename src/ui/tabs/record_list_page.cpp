/*
 * Builds a page around one editable table of document records and fills it from a static table of
 * texts, widths and functions, one per kind of record. The constructor lays out an intro, the
 * table and four buttons whose handlers read the stored spec when clicked. Import passes the
 * page's own list and the pipeline to the spec's function and adds what comes back through the
 * table. The model action takes the selected record, checks its label and hands the spec's prompts
 * to the context. Rows reach the document through RecordTable; this code reads lists but writes
 * none itself.
 */
#include "ui/tabs/record_list_page.h"

#include "core/ai/advisory_prompts.h"
#include "core/util/utf8.h"
#include "ui/text_conv.h"
#include "ui/widgets/record_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mireldev::ui {

// The initializer is positional, so its entries must follow the order of RecordListSpec's fields.
// Many neighbours are plain strings, and two of them swapped would still compile and show up as a
// wrong caption or object name. The static local is built on the first call and lives until the
// program ends, which pages rely on because they keep a reference to it.
const RecordListSpec& funders_spec() {
    static const RecordListSpec spec{
        TabId::funders,
        Section::funders,
        "fundersTab",
        FUNDER_COLUMNS,
        "funder",
        // Funder stretches; the rest get room for what they usually hold.
        {110, 160, 125, 140, 160, 175, 145},
        "funders_label",
        "<b>Funder CRM</b> \u2014 track funders as relationships: their priorities, typical grant size, your contact "
        "&amp; relationship stage, and their next giving cycle. Edit cells directly; changes save automatically.",
        "Add funder",
        "add_funder_btn",
        Json{{"Relationship", "Prospect"}},
        "remove_funder_btn",
        "Import from pipeline",
        "import_funders_btn",
        [](const Json& list, const Json& pipeline) { return funders_from_pipeline(list, pipeline); },
        "Imported %1 funder(s) from your pipeline.",
        "Funders",
        "No new funders found in your pipeline.",
        "\u2728 AI: approach strategy",
        "funder_strategy_btn",
        "Funder",
        "Select a funder",
        "Pick a funder row first.",
        [] { return funder_strategy_system(); },
        [](const Json& record, const OrgProfile& profile) { return funder_strategy_prompt(record, profile); },
        "Approach strategy \u2014 ",
        1400,
        "Building a funder approach strategy",
    };
    return spec;
}

// Same positional layout as funders_spec. The prompt lambda exists to put the arguments in order:
// the spec's signature is record then profile, while progress_report_prompt takes the profile
// first.
const RecordListSpec& awards_spec() {
    static const RecordListSpec spec{
        TabId::awards,
        Section::obligations,
        "awardsTab",
        OBLIGATION_COLUMNS,
        "report/renewal deadline",
        // Grant stretches; the rest get room for what they usually hold.
        {220, 140, 120, 150, 260},
        "awards_label",
        "<b>Awards &amp; Reporting</b> \u2014 after you <b>win</b>, track report deadlines, deliverables, and renewal "
        "windows here so you never miss one and keep the funding. <b>Type</b> = Report / Renewal / Deliverable. Edit "
        "cells directly.",
        "Add report/renewal",
        "add_obligation_btn",
        Json{{"Type", "Report"}, {"Status", "Not started"}},
        "remove_obligation_btn",
        "Add from Awarded grants",
        "import_obligations_btn",
        [](const Json& list, const Json& pipeline) { return obligations_from_awarded(list, pipeline); },
        "Added %1 reporting obligation(s) from awarded grants.",
        "Awards & Reporting",
        "No new awarded grants found. Mark grants 'Awarded' in the Pipeline first.",
        "\u2728 AI: draft progress report",
        "progress_report_btn",
        "Grant",
        "Select a row",
        "Pick an obligation row (with a grant name) first.",
        [] { return progress_report_system(); },
        [](const Json& record, const OrgProfile& profile) { return progress_report_prompt(profile, record); },
        "Progress report \u2014 ",
        1800,
        "Drafting a progress report",
    };
    return spec;
}

// Holds ctx and spec by reference, so both must outlive the page. The table is created in the
// initializer list because the width loop and the button handlers below use it.
RecordListPage::RecordListPage(AppContext& ctx, const RecordListSpec& spec, QWidget* parent)
    : QWidget(parent),
      m_ctx(ctx),
      m_spec(spec),
      m_table(new RecordTable(ctx, std::string(section_key(spec.section)), spec.columns, this, 0,
                              QString::fromUtf8(spec.noun))) {
    setObjectName(spec.object_name);
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(QString::fromUtf8(spec.intro_html), this);
    intro->setObjectName(spec.intro_name);
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Column 0 is left out because it stretches, hence the shift by one: column 1 takes widths[0],
    // which is 110 for funders. Both bounds are tested, so a width list shorter or longer than the
    // columns never indexes past either.
    for (int col = 1; col < m_table->columnCount() && col <= static_cast<int>(spec.widths.size()); ++col) {
        m_table->setColumnWidth(col, spec.widths[static_cast<std::size_t>(col - 1)]);
    }
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    // The slot is a generic parameter because each lambda passed in has its own type. Using the
    // page as connection context ends the connection when the page is destroyed.
    const auto add_button = [this, buttons](const char* text, const char* name, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    // Reads the defaults through m_spec at click time; the handler captures just the page, not the
    // constructor's parameter.
    add_button(spec.add_text, spec.add_name, [this] { m_table->_records_add(m_spec.add_defaults); });
    add_button("Remove selected", spec.remove_name, [this] { m_table->_records_remove(); });
    add_button(spec.import_text, spec.import_name, [this] { import_records(); });
    add_button(spec.ai_text, spec.ai_name, [this] { ai_for_selected(); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void RecordListPage::reload() { m_table->_records_load(); }

// The import function returns its finds as a separate vector, so adding them to the list does not
// disturb the loop. The count is logged even when it is 0, and the box then follows as well.
void RecordListPage::import_records() {
    const Document& doc = m_ctx.document();
    const std::vector<Json> added = m_spec.import_from(doc.records(m_spec.section), doc.records(Section::pipeline));
    for (const auto& rec : added) m_table->_records_add(rec);
    m_ctx.log(QString::fromUtf8(m_spec.import_log).arg(added.size()));
    if (added.empty()) {
        m_ctx.dialogs().information(QString::fromUtf8(m_spec.import_none_title),
                                    QString::fromUtf8(m_spec.import_none_text));
    }
}

// The label is trimmed first, so a cell holding nothing but spaces counts as empty and brings up
// the hint instead of a model call.
void RecordListPage::ai_for_selected() {
    const Json record = m_table->_selected_record();
    const std::string label = trim(json_text(record, m_spec.label_column));
    if (label.empty()) {
        m_ctx.dialogs().information(QString::fromUtf8(m_spec.select_title), QString::fromUtf8(m_spec.select_text));
        return;
    }
    // The model gets the entire record; just the label in the result title is shortened, with a
    // limit of 40, to keep a long grant name from filling it.
    m_ctx.run_ai_text(qs(m_spec.system()), qs(m_spec.prompt(record, m_ctx.profile())),
                      QString::fromUtf8(m_spec.result_title) + qs(utf8_left(label, 40)), m_spec.max_tokens,
                      QString::fromUtf8(m_spec.ai_log));
}

}  // namespace mireldev::ui

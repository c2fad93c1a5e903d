/*
 * Wraps one RecordTable over the obligations list with an introduction and four buttons. Rows are
 * added, removed and reloaded through the table, while this class supplies the records and the AI
 * request. Importing compares the pipeline with the obligations already listed and feeds the
 * resulting records to the table one at a time.
 */
#include "ui/tabs/awards_tab.h"

#include "core/ai/advisory_prompts.h"
#include "core/records/records.h"
#include "core/util/utf8.h"
#include "ui/text_conv.h"
#include "ui/widgets/record_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mireldev::ui {

AwardsTab::AwardsTab(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_table(new RecordTable(ctx, "obligations", OBLIGATION_COLUMNS, this)) {
    setObjectName("awardsTab");
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        "<b>Awards &amp; Reporting</b> \u2014 after you <b>win</b>, track report deadlines, deliverables, and renewal "
        "windows here so you never miss one and keep the funding. <b>Type</b> = Report / Renewal / Deliverable. Edit "
        "cells directly.",
        this);
    intro->setObjectName("awards_label");
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Grant stretches; the rest get room for what they usually hold.
    const int widths[] = {0, 220, 140, 120, 150, 260};
    // Starts at 1 because column 0 takes the leftover width, so the leading 0 in the array is only
    // a placeholder. The array needs an entry for every column the table has.
    for (int col = 1; col < m_table->columnCount(); ++col) m_table->setColumnWidth(col, widths[col]);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    // The tab is the context object of each connection, so Qt drops the connections when the tab
    // is destroyed. The slot parameter is generic because every button passes its own lambda type.
    const auto add_button = [this, buttons](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    add_button("Add report/renewal", "add_obligation_btn", [this] {
        m_table->_records_add(Json{{"Type", "Report"}, {"Status", "Not started"}});
    });
    add_button("Remove selected", "remove_obligation_btn", [this] { m_table->_records_remove(); });
    add_button("Add from Awarded grants", "import_obligations_btn", [this] { _obligations_from_awarded(); });
    add_button(QString::fromUtf8("\u2728 AI: draft progress report"), "progress_report_btn",
               [this] { _draft_progress_report(); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void AwardsTab::reload() { m_table->_records_load(); }

void AwardsTab::_obligations_from_awarded() {
    const Json& doc = m_ctx.cfg();
    // The new records are worked out in full before the first one is added, so the loop below does
    // not walk a list that it is changing.
    const std::vector<Json> added =
        obligations_from_awarded(json_array(doc, "obligations"), json_array(doc, "pipeline"));
    for (const auto& rec : added) m_table->_records_add(rec);
    // The count is logged even when it is zero; the dialog then comes on top of the log line.
    m_ctx.log(QString("Added %1 reporting obligation(s) from awarded grants.").arg(added.size()));
    if (added.empty()) {
        m_ctx.dialogs().information("Awards & Reporting",
                                    "No new awarded grants found. Mark grants 'Awarded' in the Pipeline first.");
    }
}

void AwardsTab::_draft_progress_report() {
    const Json obligation = m_table->_selected_record();
    // The grant name heads the report, so a record whose name is missing or only spaces is turned
    // away before the model is asked.
    const std::string grant = trim(json_text(obligation, "Grant"));
    if (grant.empty()) {
        m_ctx.dialogs().information("Select a row", "Pick an obligation row (with a grant name) first.");
        return;
    }
    // Only the title uses the shortened grant name; the prompt is built from the whole obligation
    // record and the profile.
    m_ctx.run_ai_text(qs(progress_report_system()), qs(progress_report_prompt(m_ctx.profile(), obligation)),
                      QString::fromUtf8("Progress report \u2014 ") + qs(utf8_left(grant, 40)), 1800,
                      "Drafting a progress report");
}

}  // namespace mireldev::ui

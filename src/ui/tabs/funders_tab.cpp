/*
 * Puts an editable table over the document's `funders` list and adds buttons that act on it.
 * Loading, adding and removing rows and finding the selected record are left to the RecordTable;
 * this code decides what a new record holds and when the user is told something. Text from the
 * model is requested through the context's run_ai_text, so no worker is kept here.
 */
#include "ui/tabs/funders_tab.h"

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

FundersTab::FundersTab(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_table(new RecordTable(ctx, "funders", FUNDER_COLUMNS, this)) {
    setObjectName("fundersTab");
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        "<b>Funder CRM</b> \u2014 track funders as relationships: their priorities, typical grant size, your contact "
        "&amp; relationship stage, and their next giving cycle. Edit cells directly; changes save automatically.",
        this);
    intro->setObjectName("funders_label");
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Funder stretches; the rest get room for what they usually hold.
    const int widths[] = {0, 110, 160, 125, 140, 160, 175, 145};
    // Column 0 is left out because it stretches; its 0 in `widths` is just a placeholder that
    // keeps index and column equal. The array has eight entries, so a ninth funder column needs a
    // ninth width.
    for (int col = 1; col < m_table->columnCount(); ++col) m_table->setColumnWidth(col, widths[col]);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    const auto add_button = [this, buttons](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    add_button("Add funder", "add_funder_btn", [this] { m_table->_records_add(Json{{"Relationship", "Prospect"}}); });
    add_button("Remove selected", "remove_funder_btn", [this] { m_table->_records_remove(); });
    add_button("Import from pipeline", "import_funders_btn", [this] { _funders_from_pipeline(); });
    add_button(QString::fromUtf8("\u2728 AI: approach strategy"), "funder_strategy_btn",
               [this] { _funder_strategy(); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void FundersTab::reload() { m_table->_records_load(); }

// The complete set of new records is worked out before the first one is added, so the additions
// can't affect the comparison. The count is logged even when it is zero.
void FundersTab::_funders_from_pipeline() {
    const Json& doc = m_ctx.cfg();
    const std::vector<Json> added = funders_from_pipeline(json_array(doc, "funders"), json_array(doc, "pipeline"));
    for (const auto& rec : added) m_table->_records_add(rec);
    m_ctx.log(QString("Imported %1 funder(s) from your pipeline.").arg(added.size()));
    if (added.empty()) m_ctx.dialogs().information("Funders", "No new funders found in your pipeline.");
}

void FundersTab::_funder_strategy() {
    const Json funder = m_table->_selected_record();
    // A selected row whose name is blank or only spaces is treated like no selection, since the
    // request needs a funder name.
    const std::string name = trim(json_text(funder, "Funder"));
    if (name.empty()) {
        m_ctx.dialogs().information("Select a funder", "Pick a funder row first.");
        return;
    }
    // The prompt receives the whole record and the profile; the name is shortened to 40 for the
    // window title only.
    m_ctx.run_ai_text(qs(funder_strategy_system()), qs(funder_strategy_prompt(funder, m_ctx.profile())),
                      QString::fromUtf8("Approach strategy \u2014 ") + qs(utf8_left(name, 40)), 1400,
                      "Building a funder approach strategy");
}

}  // namespace mireldev::ui

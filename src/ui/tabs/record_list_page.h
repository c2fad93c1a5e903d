#pragma once
// A page over one list of records in the document (the funder CRM, the
// obligations of won grants): an intro, an editable RecordTable, Add and
// Remove, an import from the pipeline and one model action for the selected
// row. What differs between the lists is data: a RecordListSpec, one per
// page, listed in record_list_page.cpp.
#include "core/records/records.h"
#include "ui/app_context.h"
#include "ui/pages/page.h"

#include <QWidget>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev::ui {

class RecordTable;

struct RecordListSpec {
    TabId id;
    Section section;
    const char* object_name;
    std::span<const std::string_view> columns;
    // One record, as the removal question names it.
    const char* noun;
    // Widths of the columns after the first, which stretches.
    std::vector<int> widths;
    const char* intro_name;
    const char* intro_html;
    // Add: its button, and the cells a new row starts with.
    const char* add_text;
    const char* add_name;
    Json add_defaults;
    const char* remove_name;
    // Import: the records to add, given the list and the pipeline; the log
    // line (%1: the count); the box when there was none.
    const char* import_text;
    const char* import_name;
    std::function<std::vector<Json>(const Json& list, const Json& pipeline)> import_from;
    const char* import_log;
    const char* import_none_title;
    const char* import_none_text;
    // The model action on the selected row, named by its `label_column`.
    const char* ai_text;
    const char* ai_name;
    const char* label_column;
    const char* select_title;
    const char* select_text;
    std::function<std::string()> system;
    std::function<std::string(const Json& record, const OrgProfile& profile)> prompt;
    const char* result_title;
    int max_tokens;
    const char* ai_log;
};

// The funder CRM and Awards & Reporting.
const RecordListSpec& funders_spec();
const RecordListSpec& awards_spec();

class RecordListPage final : public QWidget, public Page {
    Q_OBJECT
public:
    RecordListPage(AppContext& ctx, const RecordListSpec& spec, QWidget* parent = nullptr);

    // Page
    bool shows(Section section) const override { return section == m_spec.section; }
    void show_section(Section) override { reload(); }

    // Adds every record the import finds, logs the count, and says so when
    // there was none.
    void import_records();
    // Asks the model about the selected row.
    void ai_for_selected();
    // Refills the table from the document.
    void reload();
    RecordTable* table() const { return m_table; }

private:
    AppContext& m_ctx;
    const RecordListSpec& m_spec;
    RecordTable* m_table;
};

// The two record-list pages as the page table makes them.
class FundersPage final {
public:
    static constexpr TabId ID = TabId::funders;
    static constexpr const char* TITLE = "\U0001F91D  Funders";
    static RecordListPage* make(AppContext& ctx) { return new RecordListPage(ctx, funders_spec()); }
};
class AwardsPage final {
public:
    static constexpr TabId ID = TabId::awards;
    static constexpr const char* TITLE = "\U0001F3C6  Awards && Reporting";
    static RecordListPage* make(AppContext& ctx) { return new RecordListPage(ctx, awards_spec()); }
};

}  // namespace mireldev::ui

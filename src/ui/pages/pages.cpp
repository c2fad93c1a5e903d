/*
 * Fills one table with an entry per tab and hands out a reference to it. An entry carries a
 * function, and its page doesn't exist until that function is called.
 */
#include "ui/pages/pages.h"

#include "ui/tabs/agent_tab.h"
#include "ui/tabs/capital_tab.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/record_list_page.h"
#include "ui/tabs/search_tab.h"
#include "ui/tabs/settings_tab.h"

namespace mireldev::ui {

namespace {
template <class P>
PageEntry page(bool scrolled = true) {
    return {P::ID, P::TITLE,
            [](AppContext& ctx) -> std::pair<QWidget*, Page*> {
                // One pointer is returned twice, converting to the widget and to its Page side
                // without a cast.
                if constexpr (requires { P::make(ctx); }) {
                    auto* made = P::make(ctx);
                    return {made, made};
                } else {
                    auto* made = new P(ctx);
                    return {made, made};
                }
            },
            scrolled};
}
}  // namespace

const std::array<PageEntry, TAB_COUNT>& page_table() {
    // A surplus entry fails to compile, but a missing one leaves a last entry with a null title
    // and an empty make.
    static const std::array<PageEntry, TAB_COUNT> table{
        page<AgentTab>(),        page<DashboardTab>(), page<SearchTab>(),  page<PipelineTab>(), page<DraftsTab>(),
        page<CapitalTab>(false), page<FundersPage>(),  page<AwardsPage>(), page<SettingsTab>(),
    };
    return table;
}

}  // namespace mireldev::ui

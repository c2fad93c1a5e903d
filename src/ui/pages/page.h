#pragma once
// What every tab of the window is to the frame around it. A page is made
// the first time it is needed (pages.h lists them once, in their order),
// fills itself from the document when made, and is handed each change of
// the document that it said it shows. A page never saves and never asks the
// window to refresh another page: it changes the document, and every page
// that shows that section hears of it.
#include "core/storage/document_model.h"

namespace mireldev::ui {

// The tabs, in their fixed order. Navigation goes by these, never by a
// title's text.
enum class TabId { agent, dashboard, search, pipeline, drafts, capital, funders, awards, settings };
inline constexpr int TAB_COUNT = static_cast<int>(TabId::settings) + 1;

class Page {
public:
    virtual ~Page() = default;
    // True when the page shows `section` (Section::whole is sent to all).
    virtual bool shows(Section section) const = 0;
    // Shows the document's `section` again.
    virtual void show_section(Section section) = 0;
    // The page was brought to the front.
    virtual void on_shown() {}
};

}  // namespace mireldev::ui

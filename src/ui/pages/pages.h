#pragma once
// The window's pages, listed once, in their order. A new page is one class
// (a QWidget that is also a Page, with static ID and TITLE) and one line in
// pages.cpp.
#include "ui/pages/page.h"

#include <array>
#include <functional>

class QWidget;

namespace mireldev::ui {

class AppContext;

struct PageEntry {
    TabId id;
    // As the tab bar shows it ("&&" for a literal "&").
    const char* title;
    // Makes the page: the widget to show and its Page side.
    std::function<std::pair<QWidget*, Page*>(AppContext&)> make;
    // False for a page that scrolls its own parts.
    bool scrolled = true;
};

const std::array<PageEntry, TAB_COUNT>& page_table();

}  // namespace mireldev::ui

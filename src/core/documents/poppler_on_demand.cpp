// The poppler-cpp members that pdf_reader.cpp calls, each forwarding to
// poppler-cpp opened on first use (see core/platform/on_demand_library.h).
// poppler-cpp is C++: its functions are found by their mangled names, and a
// member is called as a function whose first argument is the object, as the
// Itanium C++ ABI (GCC and Clang on Linux) passes it. A call this file lacks
// fails to link, rather than loading poppler at start.
#ifndef _WIN32
#include "core/platform/on_demand_library.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <string>

namespace {

constinit mireldev::platform::OnDemandLibrary g_poppler(MIRELDEV_POPPLER_CPP_LIBRARY);

template <class Fn>
Fn real(const char* mangled) {
    return g_poppler.function<Fn>(mangled);
}

}  // namespace

namespace poppler {

void set_debug_error_function(debug_func debug_function, void* closure) {
    static const auto fn = real<void (*)(debug_func, void*)>(
        "_ZN7poppler24set_debug_error_functionEPFvRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPvES8_");
    fn(debug_function, closure);
}

document* document::load_from_raw_data(const char* file_data, int file_data_length, const std::string& owner_password,
                                       const std::string& user_password) {
    static const auto fn = real<document* (*)(const char*, int, const std::string&, const std::string&)>(
        "_ZN7poppler8document18load_from_raw_dataEPKciRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESA_");
    return fn(file_data, file_data_length, owner_password, user_password);
}

document::~document() {
    static const auto fn = real<void (*)(document*)>("_ZN7poppler8documentD1Ev");
    fn(this);
}

bool document::is_locked() const {
    static const auto fn = real<bool (*)(const document*)>("_ZNK7poppler8document9is_lockedEv");
    return fn(this);
}

int document::pages() const {
    static const auto fn = real<int (*)(const document*)>("_ZNK7poppler8document5pagesEv");
    return fn(this);
}

page* document::create_page(int index) const {
    static const auto fn = real<page* (*)(const document*, int)>("_ZNK7poppler8document11create_pageEi");
    return fn(this, index);
}

page::~page() {
    static const auto fn = real<void (*)(page*)>("_ZN7poppler4pageD1Ev");
    fn(this);
}

ustring page::text(const rectf& rect, text_layout_enum layout_mode) const {
    static const auto fn = real<ustring (*)(const page*, const rectf&, text_layout_enum)>(
        "_ZNK7poppler4page4textERKNS_9rectangleIdEENS0_16text_layout_enumE");
    return fn(this, rect, layout_mode);
}

byte_array ustring::to_utf8() const {
    static const auto fn = real<byte_array (*)(const ustring*)>("_ZNK7poppler7ustring7to_utf8Ev");
    return fn(this);
}

// poppler's own are empty: the string base and the (empty) base class need
// nothing more than what the compiler destroys after these bodies. The real
// destructors of document and page, called above, already ran poppler's.
ustring::~ustring() = default;
detail::noncopyable::~noncopyable() {}

}  // namespace poppler
#endif

#pragma once
// A shared library opened on its first use rather than when the program
// starts. Linked the usual way, libcurl, poppler, libzip and libxlsxwriter
// bring some fifty more libraries that the loader maps and relocates before
// main: about 20 ms of a start, before the window can show, for code that
// runs only later. Their calls go through forwarders that carry the
// libraries' own names (core/http/curl_on_demand.cpp,
// core/documents/poppler_on_demand.cpp, core/documents/zip_on_demand.cpp,
// ui/services/xlsxwriter_on_demand.cpp), so the code that calls them is the
// same either way. Windows links them as usual.
#include <atomic>
#include <mutex>

namespace mireldev::platform {

class OnDemandLibrary final {
public:
    // `file_name` is the soname, e.g. "libcurl.so.4"; it must outlive this.
    constexpr explicit OnDemandLibrary(const char* file_name) : m_file_name(file_name) {}
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // The address of the exported `name`. The first call, from any thread,
    // opens the library. Throws std::runtime_error, naming the library, when
    // it or the symbol is missing (an incomplete installation); a later call
    // tries again.
    void* symbol(const char* name);

    template <class Fn>
    Fn function(const char* name) {
        return reinterpret_cast<Fn>(symbol(name));
    }

    // Whether a call has opened it.
    bool opened() const { return m_library.load(std::memory_order_acquire) != nullptr; }

private:
    const char* m_file_name;
    std::mutex m_opening;
    std::atomic<void*> m_library{nullptr};
};

}  // namespace mireldev::platform

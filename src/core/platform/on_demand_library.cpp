/*
 * Resolves symbols of a library that is opened by the first lookup. The handle is published
 * through an atomic, so once it is set, lookups no longer take the mutex.
 */
#include "core/platform/on_demand_library.h"

#include "core/platform/platform.h"

#include <stdexcept>
#include <string>

namespace mireldev::platform {

void* OnDemandLibrary::symbol(const char* name) {
    void* library = m_library.load(std::memory_order_acquire);
    if (!library) {
        const std::lock_guard lock(m_opening);
        // Another thread may have opened the library while this one waited. The mutex already
        // orders this load, so relaxed is enough.
        library = m_library.load(std::memory_order_relaxed);
        if (!library) {
            std::string error;
            library = open_library(m_file_name, error);
            if (!library) throw std::runtime_error("Cannot load " + std::string(m_file_name) + ": " + error);
            m_library.store(library, std::memory_order_release);
        }
    }
    void* address = library_symbol(library, name);
    if (!address) throw std::runtime_error(std::string(m_file_name) + " has no " + name);
    return address;
}

}  // namespace mireldev::platform

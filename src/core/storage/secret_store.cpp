/*
 * Holds provider keys in memory, remembers the last value exchanged per id, and gives the process
 * one replaceable store behind a mutex.
 */
#include "core/storage/secret_store.h"

#include <mutex>

namespace mireldev {

std::optional<std::string> SecretStore::last_stored(const std::string& id) const {
    auto it = m_last.find(id);
    if (it == m_last.end()) return std::nullopt;
    return it->second;
}

void SecretStore::note_stored(const std::string& id, std::string value) { m_last[id] = std::move(value); }

std::optional<std::string> MemorySecretStore::read(const std::string& id) {
    auto it = m_keys.find(id);
    if (it == m_keys.end()) return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const std::string& id, const std::string& secret) {
    m_keys[id] = secret;
    return true;
}

void MemorySecretStore::remove(const std::string& id) { m_keys.erase(id); }

namespace {
std::mutex g_store_mutex;
std::shared_ptr<SecretStore>& store_slot() {
    static std::shared_ptr<SecretStore> store = std::make_shared<MemorySecretStore>();
    return store;
}
}  // namespace

SecretStore& secret_store() {
    // The lock covers only the slot lookup, not later use of the store. A reference obtained here
    // must not outlive a replacement unless something else shares ownership.
    std::lock_guard lock(g_store_mutex);
    return *store_slot();
}

void set_secret_store(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(g_store_mutex);
    // Null installs a fresh, empty memory store, so the slot can be dereferenced without a check.
    store_slot() = store ? std::move(store) : std::make_shared<MemorySecretStore>();
}

}  // namespace mireldev

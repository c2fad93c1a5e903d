#pragma once
// Provider keys in the operating system's credential store (QtKeychain), one
// entry per provider id under the service name "MirelDev". Every job is
// bounded in time so that a locked or absent store never freezes the window.
#include "core/storage/secret_store.h"

#include <chrono>
#include <set>
#include <string>

namespace mireldev::ui {

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::chrono::milliseconds job_timeout = std::chrono::milliseconds(4000));

    // True when the store answered a probe read (a missing entry counts as an answer).
    bool probe();

    bool persistent() const override { return true; }
    std::optional<std::string> read(const std::string& id) override;
    bool write(const std::string& id, const std::string& secret) override;
    void remove(const std::string& id) override;

private:
    std::chrono::milliseconds m_timeout;
    // Ids whose read failed (not "not found"): never deleted on their account.
    std::set<std::string> m_unreadable;
};

// Installs the credential store when it answers, otherwise the in-memory
// fallback. Returns true when keys will be remembered after this run.
bool install_secret_store();

}  // namespace mireldev::ui

#pragma once
// Where provider keys live at rest. The document on disk never holds them;
// the writer hands each key to the store and the reader takes it back.
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace mireldev {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // True when keys survive the end of this run (a real credential store).
    virtual bool persistent() const = 0;
    // The key filed under a provider id, or nothing.
    virtual std::optional<std::string> read(const std::string& id) = 0;
    // Files `secret` under `id`; false when the store refused.
    virtual bool write(const std::string& id, const std::string& secret) = 0;
    // Forgets the key under `id`.
    virtual void remove(const std::string& id) = 0;

    // What this run last read from the store or handed to it under `id`
    // ("" for no key), or nothing when that is not known. Lets the document
    // writer skip every key that did not change.
    std::optional<std::string> last_stored(const std::string& id) const;
    void note_stored(const std::string& id, std::string value);

private:
    std::map<std::string, std::string> m_last;
};

// Keys held in memory for this run only: the fallback where no credential
// store answers. Nothing is written anywhere.
class MemorySecretStore final : public SecretStore {
public:
    bool persistent() const override { return false; }
    std::optional<std::string> read(const std::string& id) override;
    bool write(const std::string& id, const std::string& secret) override;
    void remove(const std::string& id) override;

private:
    std::map<std::string, std::string> m_keys;
};

// The process-wide store used by load_config and save_config. Starts as a
// MemorySecretStore; the application installs the credential store.
SecretStore& secret_store();
void set_secret_store(std::shared_ptr<SecretStore> store);

}  // namespace mireldev

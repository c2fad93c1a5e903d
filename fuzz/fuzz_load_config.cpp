// fuzz-seeds: grantsgov usaspending propublica
// The data document as found on disk. Whatever loads must save, and what it
// saves must load again.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mireldev;
    static const fs::path folder = [] {
        set_secret_store(std::make_shared<MemorySecretStore>());
        const fs::path p = fs::temp_directory_path() / ("mireldev-fuzz-config-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    const fs::path file = folder / "config.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const ConfigDocument doc = load_config(file);
    if (!doc.is_object()) std::abort();
    std::string error;
    const auto again = parse_document(serialise_document(doc), error);
    if (!again || !again->is_object()) std::abort();
    // Unreadable files are kept aside by the load: clear them for the next run.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove(entry.path(), ec);
    return 0;
}

#pragma once
// Reading and writing whole files in tests, and writing the data document
// of the test's temporary HOME.
#include "core/storage/storage.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_config(const std::string& text) {
    std::filesystem::create_directories(mireldev::CONFIG_DIR());
    std::ofstream(mireldev::CONFIG_PATH(), std::ios::binary) << text;
}

}  // namespace testsupport

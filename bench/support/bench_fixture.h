#pragma once
// A recorded reply from the repository's tests/fixtures, or the fallback when
// the file cannot be read, so a benchmark still times something sensible.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mireldev::bench {

inline std::string fixture(const std::string& relative, const std::string& fallback) {
    const auto path =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "tests" / "fixtures" / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fallback;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace mireldev::bench

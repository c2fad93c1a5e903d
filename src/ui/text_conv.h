#pragma once
// Conversions at the boundary between the UTF-8 core and Qt.
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace mireldev::ui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A local path as the file system takes it, non-ASCII folders included.
inline std::filesystem::path _fs_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(path.toStdString());
#endif
}

}  // namespace mireldev::ui

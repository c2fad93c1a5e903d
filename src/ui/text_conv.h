#pragma once
// Conversions at the boundary between the UTF-8 core and Qt.
#include "core/util/utf8.h"

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace mireldev::ui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A local path as the file system takes it, non-ASCII folders included.
inline std::filesystem::path _fs_path(const QString& path) { return path_from_utf8(path.toStdString()); }

// A path as Qt text, whatever letters it has (never path::string()).
inline QString qs_path(const std::filesystem::path& path) { return qs(utf8_path(path)); }

}  // namespace mireldev::ui

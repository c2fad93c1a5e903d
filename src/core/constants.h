#pragma once
// Application-wide constants shared by every layer.
#include <string_view>

namespace mireldev {

inline constexpr std::string_view APP_VERSION = "9.5.0";
inline constexpr std::string_view APP_NAME = "MirelDev";

}  // namespace mireldev

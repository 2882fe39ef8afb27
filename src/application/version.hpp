#pragma once

#include <string_view>

namespace application {

// The program's version, as the build's project version gives it.
std::string_view Version();

// What the program calls itself in requests: "vantile/" and the major and
// minor version.
std::string_view UserAgent();

}  // namespace application

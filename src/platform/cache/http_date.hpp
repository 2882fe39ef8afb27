#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace platform::cache {

// The time an HTTP date stands for, in any of the three forms HTTP allows
// ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"); nullopt for anything else.
std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text);

}  // namespace platform::cache

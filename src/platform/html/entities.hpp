#pragma once

#include <cstddef>
#include <string_view>

namespace platform::html {

// The longest name in the table, its ";" included.
inline constexpr std::size_t kMaxEntityNameLength = 32;
// The longest of the legacy names that also count without a ";".
inline constexpr std::size_t kMaxLegacyEntityNameLength = 6;

// The UTF-8 text that the named character reference `name` stands for; `name`
// is written as after the "&", with its ";" where it has one ("amp;", or the
// legacy "amp"). Empty when the HTML standard's table has no such name.
std::string_view LookupEntity(std::string_view name);

// How many names the table holds (2,231 in the current standard).
std::size_t EntityCount();

}  // namespace platform::html

#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Blanks of HTTP's grammar (optional white space): space and tab.
inline constexpr std::string_view kSpaceTab = " \t";
// HTML's ASCII white space: isspace() without the vertical tab.
inline constexpr std::string_view kHTMLSpace = " \t\n\f\r";
// What isspace() accepts in the C locale.
inline constexpr std::string_view kASCIISpace = " \t\n\v\f\r";

// `s` with the ASCII capitals A-Z lowered; every other byte as it is.
std::string ToLowerASCII(std::string_view s);

// True when `a` and `b` are equal once ASCII capitals are lowered.
bool EqualFoldASCII(std::string_view a, std::string_view b);

// `s` without the bytes of `blanks` at either end.
std::string_view Trim(std::string_view s, std::string_view blanks);

}  // namespace platform::text

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace publisher::web {

// True when `bytes` are well-formed UTF-8.
bool IsValidUTF8(std::string_view bytes);

// Turns text in the named charset (an HTML or MIME label such as
// "Shift_JIS", "windows-1252", "EUC-JP", "GBK") into UTF-8; a byte sequence
// the charset does not define becomes U+FFFD. nullopt for a label the
// system cannot convert from, and for one whose converter does not give
// well-formed UTF-8.
std::optional<std::string> DecodeCharset(std::string_view bytes, std::string_view label);

}  // namespace publisher::web

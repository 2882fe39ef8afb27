#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::html {

// Whether a reference not ended by ";" ("&amp", "&#39") is decoded.
enum class Unterminated { decode, keep };

// Decodes the character references in `text` by the HTML standard's rules
// for text content: named references (legacy names also without ";"),
// decimal and hexadecimal ones with the standard's replacements. Anything
// that is not a reference stays as written. With Unterminated::keep only
// references ended by ";" are decoded.
std::string DecodeText(std::string_view text, Unterminated unterminated = Unterminated::decode);

// The named reference at the start of `input` (the bytes after an "&"): the
// longest name of the table that `input` begins with, or `length` 0.
struct NamedReference {
  std::size_t length = 0;  // bytes of the name, its ";" included
  std::string_view text;   // what it stands for
};
NamedReference MatchNamedReference(std::string_view input);

// The code point that a numeric reference to `code` gives: U+FFFD for 0, for
// surrogates and above U+10FFFF; the Windows-1252 meaning for 0x80-0x9F.
std::uint32_t NumericReferenceValue(std::uint32_t code);

// Appends the UTF-8 form of the code point `cp`.
void AppendUtf8(std::string& out, std::uint32_t cp);

}  // namespace platform::html

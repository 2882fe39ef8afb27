#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::unicode {

// One decoded UTF-8 sequence. An invalid byte decodes on its own: `valid`
// false, `size` 1, `value` U+FFFD, so each bad byte can be treated separately.
struct CodePoint {
  char32_t value;
  std::size_t size;
  bool valid;
};

// Decodes the sequence starting at s[pos]; pos must be < s.size().
CodePoint Decode(std::string_view s, std::size_t pos);

// The size (1 to 4) of the valid sequence starting at s[pos], or 0 where
// Decode would find an invalid byte; pos must be < s.size(). Inline and
// without Decode's library call, for loops that only step over text.
inline std::size_t ValidSize(std::string_view s, std::size_t pos) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  auto cont = [&](std::size_t i) { return pos + i < s.size() && (at(i) & 0xC0) == 0x80; };
  unsigned char b = at(0);
  if (b < 0x80) return 1;
  if (b < 0xC2 || b > 0xF4) return 0;  // a continuation byte, an overlong lead, or past U+10FFFF
  if (b < 0xE0) return cont(1) ? 2 : 0;
  if (b < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if (b == 0xE0 && at(1) < 0xA0) return 0;  // overlong
    if (b == 0xED && at(1) > 0x9F) return 0;  // a surrogate
    return 3;
  }
  if (!cont(1) || !cont(2) || !cont(3)) return 0;
  if (b == 0xF0 && at(1) < 0x90) return 0;  // overlong
  if (b == 0xF4 && at(1) > 0x8F) return 0;  // past U+10FFFF
  return 4;
}

void AppendUtf8(std::string& out, char32_t c);

bool IsLetter(char32_t r);      // general category L
bool IsNumber(char32_t r);      // general category N
bool IsWhiteSpace(char32_t r);  // the White_Space property
// Categories L, M, N, P, S and U+0020.
bool IsPrintable(char32_t r);

char32_t SimpleLower(char32_t r);
char32_t SimpleFold(char32_t r);

// Lower-cases every character by the simple mapping; invalid bytes are kept.
std::string ToLower(std::string_view s);

// The longest prefix of `s` of at most `max` bytes that cuts no UTF-8
// sequence in two (an invalid byte counts as one character).
std::string_view PrefixWithin(std::string_view s, std::size_t max);

// Removes leading and trailing White_Space characters.
std::string_view TrimWhiteSpace(std::string_view s);

// Equality under simple case folding. Invalid bytes compare as themselves.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace platform::unicode

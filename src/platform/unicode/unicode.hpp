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

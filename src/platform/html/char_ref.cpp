#include "platform/html/char_ref.hpp"

#include <algorithm>
#include <array>

#include "platform/html/entities.hpp"

namespace platform::html {

namespace {

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Code points for 0x80-0x9F as browsers have always read them (Windows-1252);
// 0 where the byte has no such meaning and stays as it is.
constexpr std::array<std::uint16_t, 32> kC1{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::uint32_t NumericReferenceValue(std::uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  if (code >= 0x80 && code <= 0x9F && kC1[code - 0x80] != 0) return kC1[code - 0x80];
  return code;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

NamedReference MatchNamedReference(std::string_view input) {
  // Names are letters and digits, ended by ";" except for the legacy ones,
  // so only the whole run plus ";" or a short legacy prefix can match.
  std::size_t run = 0;
  while (run < input.size() && run < kMaxEntityNameLength && IsAlnum(input[run])) ++run;
  if (run < input.size() && input[run] == ';') {
    std::string_view name = input.substr(0, run + 1);
    if (std::string_view text = LookupEntity(name); !text.empty()) return {name.size(), text};
  }
  for (std::size_t n = std::min(run, kMaxLegacyEntityNameLength); n > 0; --n) {
    if (std::string_view text = LookupEntity(input.substr(0, n)); !text.empty()) return {n, text};
  }
  return {};
}

std::string DecodeText(std::string_view text, Unterminated unterminated) {
  // Most texts hold no reference: none without "&", and, when unterminated
  // ones are kept, none without a ";" after the first "&" ("Tom & Jerry",
  // "?a=1&b=2"). They come back as they are, without the walk.
  std::size_t first = text.find('&');
  if (first == std::string_view::npos ||
      (unterminated == Unterminated::keep && text.find(';', first) == std::string_view::npos))
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    if (i < text.size() && text[i] == '#') {
      std::size_t p = i + 1;
      bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
      if (hex) ++p;
      std::size_t digits = p;
      std::uint32_t code = 0;
      while (p < text.size()) {
        int d = hex ? HexValue(text[p]) : (text[p] >= '0' && text[p] <= '9' ? text[p] - '0' : -1);
        if (d < 0) break;
        // Saturates: anything past U+10FFFF becomes U+FFFD either way.
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
        ++p;
      }
      bool semicolon = p < text.size() && text[p] == ';';
      if (p == digits || (!semicolon && unterminated == Unterminated::keep)) {
        out += '&';  // not a reference: the rest follows as written
        continue;
      }
      AppendUtf8(out, NumericReferenceValue(code));
      i = semicolon ? p + 1 : p;
      continue;
    }
    NamedReference ref = MatchNamedReference(text.substr(i));
    if (ref.length == 0 || (text[i + ref.length - 1] != ';' && unterminated == Unterminated::keep)) {
      out += '&';
      continue;
    }
    out.append(ref.text);
    i += ref.length;
  }
  return out;
}

}  // namespace platform::html

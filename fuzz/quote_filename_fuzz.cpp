// Quoting of log operands and the file name made from a page title: both
// take text straight from pages and tags. A quoted text must be one printable
// line that reads back as the original bytes; a file name must stay inside
// the current directory.
#include <cstdint>
#include <optional>
#include <string>

#include "application/write_command.hpp"
#include "fuzz_support.hpp"
#include "platform/text/quote.hpp"
#include "platform/unicode/unicode.hpp"

namespace {

// Value of one hex digit of either case, or -1 so that Unquote rejects the escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text back; nullopt when it is not one.
std::optional<std::string> Unquote(std::string_view q) {
  // The text must sit between two double quotes, and an unescaped quote inside them also makes it
  // unreadable.
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size();) {
    char c = q[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    // A trailing backslash has nothing left to escape.
    if (++i == q.size()) return std::nullopt;
    char e = q[i++];
    std::size_t digits = 0;
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'x':
        digits = 2;
        break;
      case 'u':
        digits = 4;
        break;
      case 'U':
        digits = 8;
        break;
      default:
        return std::nullopt;
    }
    if (digits == 0) continue;
    // Fewer digits left than the escape needs means the quote is malformed.
    if (q.size() - i < digits) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      int h = HexValue(q[i + k]);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(h);
    }
    i += digits;
    // A raw byte is how an input that is not UTF-8 can read back exactly.
    if (e == 'x') {
      out += static_cast<char>(v);
    } else {
      // Surrogates and values above U+10FFFF have no UTF-8 form.
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
      platform::unicode::AppendUtf8(out, static_cast<char32_t>(v));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);

  std::string quoted = platform::text::Quote(input);
  fuzz::Check(fuzz::ValidUtf8(quoted), "quoted text is valid UTF-8", quoted);
  // Bytes from 0x80 up pass this test, so non-ASCII text may stay unescaped as long as the whole
  // is valid UTF-8.
  for (unsigned char c : quoted) {
    fuzz::Check(c >= 0x20 && c != 0x7F, "quoted text holds no control byte", quoted);
  }
  auto back = Unquote(quoted);
  fuzz::Check(back.has_value(), "quoted text is well-formed", quoted);
  fuzz::Check(*back == input, "quoted text reads back as the input", quoted);

  // The title must become a name with no slash or NUL, never . or .., and with something before
  // .nfo, so that it names a file in the current directory.
  std::string name = application::FileNameFromTitle(input);
  fuzz::Check(name.find('/') == std::string::npos, "file name holds no slash", name);
  fuzz::Check(name.find('\0') == std::string::npos, "file name holds no NUL", name);
  fuzz::Check(name != "." && name != "..", "file name is not . or ..", name);
  fuzz::Check(name.size() > 4 && name.ends_with(".nfo"), "file name ends in .nfo", name);
  fuzz::Check(fuzz::ValidUtf8(name), "file name is valid UTF-8", name);
  return 0;
}

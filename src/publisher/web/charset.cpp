#include "publisher/web/charset.hpp"

#include <iconv.h>

#include <array>
#include <cerrno>

#include "platform/text/ascii.hpp"
#include "platform/unicode/unicode.hpp"

namespace publisher::web {
namespace {

// Labels whose meaning on the web differs from the converter's name of the
// same label: browsers read Latin-1 and ASCII pages as windows-1252, and
// GB2312 pages as GBK, its superset; the rest pass through as written.
std::string ConverterName(std::string_view label) {
  std::string lower = platform::text::ToLowerASCII(label);
  struct Alias {
    std::string_view label;
    std::string_view name;
  };
  static constexpr std::array<Alias, 10> kAliases = {{
      {"iso-8859-1", "WINDOWS-1252"},
      {"iso8859-1", "WINDOWS-1252"},
      {"latin1", "WINDOWS-1252"},
      {"l1", "WINDOWS-1252"},
      {"us-ascii", "WINDOWS-1252"},
      {"ascii", "WINDOWS-1252"},
      {"gb2312", "GBK"},
      {"x-gbk", "GBK"},
      {"x-sjis", "SHIFT_JIS"},
      {"shift-jis", "SHIFT_JIS"},
  }};
  for (const Alias& alias : kAliases) {
    if (alias.label == lower) return std::string(alias.name);
  }
  return lower;
}

}  // namespace

bool IsValidUTF8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    platform::unicode::CodePoint r = platform::unicode::Decode(bytes, i);
    if (!r.valid) return false;
    i += r.size;
  }
  return true;
}

std::optional<std::string> DecodeCharset(std::string_view bytes, std::string_view label) {
  std::string name = ConverterName(label);
  if (name.empty()) return std::nullopt;
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;

  std::string out;
  std::array<char, 4096> chunk;
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  bool flushed = false;  // the converter's final shift state written out
  while (!flushed) {
    char* dst = chunk.data();
    std::size_t dst_left = chunk.size();
    flushed = in_left == 0;
    std::size_t r = iconv(cd, flushed ? nullptr : &in, &in_left, &dst, &dst_left);
    int err = r == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(chunk.data(), chunk.size() - dst_left);
    if (err == E2BIG) {
      flushed = false;
    } else if ((err == EILSEQ || err == EINVAL) && in_left > 0) {
      // A byte the charset does not define, or a sequence cut off at the end.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
    } else if (err != 0) {
      break;
    }
  }
  iconv_close(cd);
  // A label that names UTF-8 under another spelling ("utf-8//ignore",
  // "ISO-10646/UTF8/") gets a converter that passes surrogates and code
  // points past U+10FFFF through; such text is left as it came, to be
  // repaired like any other UTF-8.
  if (!IsValidUTF8(out)) return std::nullopt;
  return out;
}

}  // namespace publisher::web

#include "platform/unicode/unicode.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace platform::unicode {

CodePoint Decode(std::string_view s, std::size_t pos) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                            static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  // utf8proc accepts surrogates' encodings as errors already; a negative
  // result is an invalid sequence, which we report one byte at a time.
  if (n <= 0) return CodePoint{0xFFFD, 1, false};
  return CodePoint{static_cast<char32_t>(cp), static_cast<std::size_t>(n), true};
}

void AppendUtf8(std::string& out, char32_t r) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(r), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

static utf8proc_category_t Category(char32_t r) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}

bool IsLetter(char32_t r) {
  switch (Category(r)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool IsNumber(char32_t r) {
  switch (Category(r)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool IsWhiteSpace(char32_t r) {
  // The White_Space property (PropList.txt); utf8proc has no accessor for it.
  switch (r) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

bool IsPrintable(char32_t r) {
  if (r == 0x20) return true;
  switch (Category(r)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

char32_t SimpleLower(char32_t r) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

char32_t SimpleFold(char32_t r) {
  // utf8proc's CASEFOLD option is full folding; where it yields a single code
  // point that is also the simple fold. Otherwise the lower-case mapping is
  // the simple fold only when it folds to the same text (U+1E9E and U+00DF);
  // U+0130 lower-cases to "i" but has no simple fold and stays itself.
  utf8proc_int32_t buf[8];
  int last = 0;
  auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(r), buf, 8, UTF8PROC_CASEFOLD, &last);
  if (n == 1) return static_cast<char32_t>(buf[0]);
  char32_t lower = SimpleLower(r);
  if (lower == r) return r;
  utf8proc_int32_t lower_buf[8];
  last = 0;
  auto m =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(lower), lower_buf, 8, UTF8PROC_CASEFOLD, &last);
  if (m != n || !std::equal(buf, buf + n, lower_buf)) return r;
  return lower;
}

std::string_view PrefixWithin(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  // An ASCII byte is a character of its own, so the plain front of the text
  // needs no decoding; most texts are plain up to the cut.
  std::size_t end = 0;
  while (end < max && static_cast<unsigned char>(s[end]) < 0x80) ++end;
  while (end < s.size()) {
    std::size_t next = end + Decode(s, end).size;
    if (next > max) break;
    end = next;
  }
  return s.substr(0, end);
}

std::string ToLower(std::string_view s) {
  // The ASCII front (mostly the whole text) is copied at once and lowered
  // in place; appending it byte by byte cost more than the lowering.
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  std::string out;
  out.reserve(s.size());
  out.assign(s.data(), i);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
      ++i;
      continue;
    }
    CodePoint r = Decode(s, i);
    if (r.valid) {
      AppendUtf8(out, SimpleLower(r.value));
    } else {
      out += s[i];
    }
    i += r.size;
  }
  return out;
}

std::string_view TrimWhiteSpace(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    CodePoint r = Decode(s, b);
    if (!r.valid || !IsWhiteSpace(r.value)) break;
    b += r.size;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last sequence.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && e - start < 4) --start;
    CodePoint r = Decode(s, start);
    if (!r.valid || start + r.size != e) {
      break;
    }
    if (!IsWhiteSpace(r.value)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      // Two ASCII characters fold together only when they are the same
      // letter in either case (the Kelvin sign and the long s that fold with
      // "k" and "s" are not ASCII), so item types and the like compare
      // without decoding.
      if (ca != cb && ((ca | 0x20) != (cb | 0x20) || (ca | 0x20) < 'a' || (ca | 0x20) > 'z')) return false;
      ++i;
      ++j;
      continue;
    }
    CodePoint ra = Decode(a, i), rb = Decode(b, j);
    if (!ra.valid || !rb.valid) {
      if (ra.valid != rb.valid || a[i] != b[j]) return false;
    } else if (ra.value != rb.value && SimpleFold(ra.value) != SimpleFold(rb.value)) {
      return false;
    }
    i += ra.size;
    j += rb.size;
  }
  return i == a.size() && j == b.size();
}

}  // namespace platform::unicode

#include "nfo/xml_writer.hpp"

#include <array>
#include <charconv>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/unicode/unicode.hpp"

namespace nfo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// What each ASCII character becomes; empty for those copied as they are.
// Control characters other than tab, line feed and carriage return are
// outside XML's character range.
constexpr std::array<std::string_view, 128> kASCIIEscapes = [] {
  std::array<std::string_view, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kReplacement;
  t['\t'] = "&#x9;";
  t['\n'] = "&#xA;";
  t['\r'] = "&#xD;";
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  return t;
}();

// U+FFFE and U+FFFF, the only valid sequences above ASCII that XML refuses.
bool IsNonCharacter(std::string_view s, std::size_t i, std::size_t size) {
  return size == 3 && s[i] == '\xEF' && s[i + 1] == '\xBF' && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF');
}

// True for the bytes that are copied as they are without a second look:
// printable ASCII other than the five that XML escapes.
constexpr std::array<bool, 256> kPlainASCII = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x80; ++c) t[c] = kASCIIEscapes[c].empty();
  return t;
}();

// Where the first byte from `i` on that is not plain ASCII lies: 16 bytes
// at a time (SSE2) while whole blocks remain, then byte by byte. A signed
// compare with 0x20 finds both control characters and the bytes of longer
// UTF-8 sequences.
inline std::size_t SkipPlainASCII(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  const char* p = s.data();
  while (s.size() - i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    for (char c : {'&', '<', '>', '"', '\''}) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    if (int mask = _mm_movemask_epi8(hit); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < s.size() && kPlainASCII[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

}  // namespace

// Media centres reject the whole file on one bad byte, so text that XML
// cannot carry is repaired rather than reported. Documents are mostly plain
// text: the runs between characters that need a change are copied whole.
void AppendEscaped(std::string& out, std::string_view s) {
  std::size_t run = 0;  // where the bytes not yet appended start
  for (std::size_t i = 0; i < s.size();) {
    i = SkipPlainASCII(s, i);
    if (i == s.size()) break;
    auto b = static_cast<unsigned char>(s[i]);
    std::string_view replacement;
    std::size_t size = 1;
    if (b < 0x80) {
      replacement = kASCIIEscapes[b];
      if (replacement.empty()) {
        ++i;
        continue;
      }
    } else {
      size = platform::unicode::ValidSize(s, i);
      if (size != 0 && !IsNonCharacter(s, i, size)) {
        i += size;
        continue;
      }
      // An invalid byte is replaced on its own, and the next one looked at afresh.
      replacement = kReplacement;
      if (size == 0) size = 1;
    }
    out.append(s.substr(run, i - run));
    out += replacement;
    i += size;
    run = i;
  }
  out.append(s.substr(run));
}

XMLWriter::XMLWriter(std::string_view prefix, std::size_t capacity) {
  out_.reserve(capacity);
  out_ = prefix;
}

void XMLWriter::Open(std::string_view name, int depth, std::initializer_list<Attr> attrs) {
  if (depth > 0) NewLine(depth);
  out_ += '<';
  out_ += name;
  EndStartTag(attrs);
}

void XMLWriter::EndStartTag(std::initializer_list<Attr> attrs) {
  for (const Attr& a : attrs) {
    if (a.value.empty()) continue;
    out_ += ' ';
    out_ += a.name;
    out_ += "=\"";
    AppendEscaped(out_, a.value);
    out_ += '"';
  }
  out_ += '>';
}

void XMLWriter::CloseBlock(std::string_view name, int depth) {
  NewLine(depth);
  Close(name);
}

void XMLWriter::Close(std::string_view name) {
  out_ += "</";
  out_ += name;
  out_ += '>';
}

void XMLWriter::Leaf(std::string_view name, int depth, std::string_view text,
                     std::initializer_list<Attr> attrs) {
  Open(name, depth, attrs);
  AppendEscaped(out_, text);
  Close(name);
}

void XMLWriter::ChildLeaf(std::string_view open, std::string_view close, std::string_view text) {
  out_ += open;
  AppendEscaped(out_, text);
  out_ += close;
}

void XMLWriter::ChildLeaf(std::string_view open, std::string_view close, int number) {
  // Digits and a sign need no escaping.
  char digits[16];
  auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  out_ += open;
  out_.append(digits, end);
  out_ += close;
}

void XMLWriter::ChildLeaf(std::string_view open, std::string_view close, std::string_view text,
                          std::initializer_list<Attr> attrs) {
  open.remove_suffix(1);  // the attributes go before its ">"
  out_ += open;
  EndStartTag(attrs);
  AppendEscaped(out_, text);
  out_ += close;
}

void XMLWriter::NewLine(int depth) {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace nfo

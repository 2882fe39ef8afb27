#include "nfo/xml_writer.hpp"

#include <array>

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

}  // namespace

// Media centres reject the whole file on one bad byte, so text that XML
// cannot carry is repaired rather than reported. Documents are mostly plain
// text: the runs between characters that need a change are copied whole.
void AppendEscaped(std::string& out, std::string_view s) {
  std::size_t run = 0;  // where the bytes not yet appended start
  for (std::size_t i = 0; i < s.size();) {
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

void XMLWriter::Open(std::string_view name, int depth, std::initializer_list<Attr> attrs) {
  if (depth > 0) NewLine(depth);
  out_ += '<';
  out_ += name;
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

void XMLWriter::LeafIfSet(std::string_view name, std::string_view text) {
  if (!text.empty()) Leaf(name, 1, text);
}

void XMLWriter::LeafIfSet(std::string_view name, int number) {
  if (number != 0) Leaf(name, 1, std::to_string(number));
}

void XMLWriter::NewLine(int depth) {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace nfo

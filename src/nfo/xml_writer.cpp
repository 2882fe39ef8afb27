#include "nfo/xml_writer.hpp"

#include "platform/unicode/unicode.hpp"

namespace nfo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool InXMLRange(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

// Media centres reject the whole file on one bad byte, so text that XML
// cannot carry is repaired rather than reported.
void AppendEscaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto r = platform::unicode::Decode(s, i);
    if (!r.valid || !InXMLRange(r.value)) {
      out += kReplacement;
      i += r.valid ? r.size : 1;
      continue;
    }
    switch (r.value) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        out.append(s.substr(i, r.size));
    }
    i += r.size;
  }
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

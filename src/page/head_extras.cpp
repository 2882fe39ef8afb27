/*
 * Helpers for the extended head reading: which start tags keep a head open or begin one without
 * its tag, a meta tag's declared charset, a title's visible text, and a reader that can be capped.
 * CharsetDeclaration collects a meta tag's attributes through Note before Declared is asked.
 */
#include "page/head_extras.hpp"

#include <algorithm>
#include <array>

#include "platform/html/char_ref.hpp"
#include "platform/text/ascii.hpp"

namespace page {
namespace {

std::string_view TrimSpace(std::string_view s) { return platform::text::Trim(s, platform::text::kHTMLSpace); }

// `lower` is written in lower case.
bool EqualsLower(std::string_view s, std::string_view lower) {
  return platform::text::EqualFoldASCII(s, lower);
}

}  // namespace

bool CanStandInHead(std::string_view tag) {
  // What a browser keeps in the head; "html" and "head" start tags are
  // taken before the head ends, so they do not end it either.
  static constexpr std::array<std::string_view, 13> kInHead = {
      "html", "head",     "meta",     "link",     "title",   "script",  "style",
      "base", "noscript", "template", "basefont", "bgsound", "noframes"};
  // Names match exactly, including their case.
  for (std::string_view name : kInHead) {
    if (name == tag) return true;
  }
  return false;
}

bool BeginsImpliedHead(std::string_view tag) {
  return tag == "meta" || tag == "link" || tag == "title" || tag == "script";
}

bool IsJSONLDType(std::string_view type) { return EqualsLower(TrimSpace(type), "application/ld+json"); }

std::string CharsetParameter(std::string_view content_type) {
  // Parameters follow the first ";"; each is name=value, the value maybe
  // quoted. The name is matched without ASCII case.
  std::size_t semi = content_type.find(';');
  // Each pass looks at the text after one ";" up to the next. For "text/html; charset="UTF-8"",
  // semi is 9, param is charset="UTF-8", and the quotes come off to give UTF-8.
  while (semi != std::string_view::npos) {
    std::string_view rest = content_type.substr(semi + 1);
    std::size_t next = rest.find(';');
    std::string_view param = TrimSpace(rest.substr(0, next));
    std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && EqualsLower(TrimSpace(param.substr(0, eq)), "charset")) {
      std::string_view value = TrimSpace(param.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(TrimSpace(value));
    }
    // `next` counts from the start of `rest`, so the absolute position adds semi + 1.
    semi = next == std::string_view::npos ? next : semi + 1 + next;
  }
  return {};
}

std::string TitleText(std::string_view raw) {
  std::string decoded = platform::html::DecodeText(raw);
  std::string out;
  out.reserve(decoded.size());
  bool blank = false;
  for (char c : decoded) {
    if (platform::text::kHTMLSpace.contains(c)) {
      // A blank is pending only once text exists and is written only before a later character, so
      // "  a \n b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

void CharsetDeclaration::Note(std::string_view name, std::string_view value) {
  if (name == "charset") {
    charset = TrimSpace(value);
  } else if (name == "http-equiv") {
    content_type = EqualsLower(TrimSpace(value), "content-type");
  }
}

std::string CharsetDeclaration::Declared(std::string_view content) const {
  // A charset attribute wins over an http-equiv declaration.
  if (!charset.empty()) return charset;
  if (content_type) return CharsetParameter(content);
  return {};
}

platform::Result<std::size_t> BoundedReader::Read(std::span<char> buf) {
  if (!bounded_) return inner_.Read(buf);
  // An exhausted bound reports end of input without reading the inner reader again.
  if (left_ == 0) return 0;
  auto n = inner_.Read(buf.first(std::min(buf.size(), left_)));
  // A failed read leaves the remaining count as it was.
  if (n) left_ -= *n;
  return n;
}

}  // namespace page

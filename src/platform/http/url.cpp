/*
 * Provides the URL helpers that the HTTP client uses. Each entry point first percent-escapes the
 * bytes that may not appear in a URL, so that sloppy addresses still parse. It then passes the
 * escaped text to uri::Split or uri::Resolve and turns a uri::Failure into a `parse "<url>":
 * reason` error. The error always names the original text with its password redacted. RedactURL
 * finds the user information through the parser, or by a manual scan when the parser rejects the
 * address, and maps escaped offsets back to the original bytes.
 */
#include "platform/http/url.hpp"

#include <algorithm>
#include <cctype>

#include "platform/text/ascii.hpp"
#include "platform/text/quote.hpp"
#include "platform/uri/uri.hpp"

namespace platform::http {
namespace {

bool HasSchemePrefix(std::string_view s) {
  // True only for a letter followed by letters, digits, "+", "-" or ".", up to a ":": "http:"
  // passes, while "1http:" and a text with no colon do not.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Bytes that may not appear in a URL as sent.
bool NeedsEscape(unsigned char c) {
  // Covers space, the controls, DEL, every non-ASCII byte and the listed punctuation; "%" is not
  // included, so existing escapes pass through unchanged.
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
         c == '{' || c == '|' || c == '}';
}

Error ParseError(std::string_view text, std::string_view reason) {
  // Passes the text through RedactURL first, so a parse error never shows a password.
  return MakeError("parse " + text::Quote(RedactURL(text)) + ": " + std::string(reason));
}

// The offset in `url` of the byte that lands at `escaped_pos` in
// EscapeInvalidBytes(url).
std::size_t OriginalOffset(std::string_view url, std::size_t escaped_pos) {
  // Each original byte takes three escaped bytes if it is escaped, otherwise one. For "a b:c",
  // escaped as "a%20b:c", escaped position 6 (the "c") maps back to original offset 4.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (pos >= escaped_pos) return i;
    pos += NeedsEscape(static_cast<unsigned char>(url[i])) ? 3 : 1;
  }
  return url.size();
}

// The error for `original`, whose escaped form `escaped` failed to parse.
Error SyntaxError(std::string_view original, std::string_view escaped, const uri::Failure& failure) {
  // Without a scheme prefix, the message says so instead of giving an offset; the offset, when it
  // is given, counts positions in the escaped text.
  if (!HasSchemePrefix(escaped)) return ParseError(original, "missing protocol scheme");
  return ParseError(original, "invalid URL syntax at offset " + std::to_string(failure.offset));
}

}  // namespace

std::string EscapeInvalidBytes(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      // Writes the high nibble and then the low nibble, so a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string RedactURL(std::string_view url) {
  std::string escaped = EscapeInvalidBytes(url);
  // The user information as the parser reads it; for an address it rejects,
  // as its grammar would read it: the authority ends at the first "/", "?"
  // or "#", and the user information at the authority's last "@".
  std::size_t info_begin = 0;
  std::size_t info_end = 0;
  auto split = uri::Split(escaped);
  if (!url.empty() && split) {
    // When the parser accepts the URL and finds no user information, the address is returned as
    // given.
    if (split->user_info.empty()) return std::string(url);
    info_begin = split->user_info_offset;
    info_end = info_begin + split->user_info.size();
  } else {
    std::size_t sep = escaped.find("://");
    if (sep == std::string::npos || !HasSchemePrefix(escaped.substr(0, sep + 1))) return std::string(url);
    info_begin = sep + 3;
    std::size_t authority_end = std::min(escaped.find_first_of("/?#", info_begin), escaped.size());
    // Takes the last "@" before the end of the authority, so in "u:p@q@h" the password runs up to
    // the second "@".
    std::size_t at = escaped.rfind('@', authority_end == 0 ? 0 : authority_end - 1);
    if (at == std::string::npos || at < info_begin) return std::string(url);
    info_end = at;
  }
  std::size_t colon = escaped.find(':', info_begin);
  if (colon == std::string::npos || colon >= info_end) return std::string(url);
  // ":" and "@" are never escaped, so both map back to the same bytes.
  std::size_t from = OriginalOffset(url, colon + 1);
  std::size_t to = OriginalOffset(url, info_end);
  return std::string(url.substr(0, from)) + "xxxxx" + std::string(url.substr(to));
}

Result<URLParts> ParseURL(std::string_view url) {
  // Rejected before escaping, so the error reads "empty url".
  if (url.empty()) return std::unexpected(ParseError(url, "empty url"));
  std::string escaped = EscapeInvalidBytes(url);
  auto split = uri::Split(escaped);
  if (!split) return std::unexpected(SyntaxError(url, escaped, split.error()));
  URLParts parts;
  parts.scheme = text::ToLowerASCII(split->scheme);
  // A relative reference such as "/x" splits without a scheme and is rejected here.
  if (parts.scheme.empty()) return std::unexpected(ParseError(url, "missing protocol scheme"));
  const std::string& userinfo = split->user_info;
  // Splits at the first ":", so "u:p:q" gives user "u" and password "p:q". Both stay in the
  // escaped form the parser saw.
  if (auto colon = userinfo.find(':'); colon != std::string::npos) {
    parts.user = userinfo.substr(0, colon);
    parts.password = userinfo.substr(colon + 1);
  } else {
    parts.user = userinfo;
  }
  parts.host = std::move(split->host);
  parts.port = std::move(split->port);
  return parts;
}

Result<std::string> ResolveReference(std::string_view base, std::string_view ref) {
  if (base.empty()) return std::unexpected(ParseError(base, "empty url"));
  std::string base_text = EscapeInvalidBytes(base);
  std::string ref_text = EscapeInvalidBytes(ref);
  auto resolved = uri::Resolve(base_text, ref_text);
  if (resolved) return *resolved;
  const uri::Failure& failure = resolved.error();
  // Each uri::Failure cause gets its own message. A failure of the base reports on the base, and
  // every other cause reports on ref.
  switch (failure.cause) {
    case uri::Failure::Cause::base:
      return std::unexpected(SyntaxError(base, base_text, failure));
    case uri::Failure::Cause::syntax:
      // This offset counts positions in the escaped reference, not in the ref as given.
      return std::unexpected(
          ParseError(ref, "invalid URL syntax at offset " + std::to_string(failure.offset)));
    case uri::Failure::Cause::unresolvable:
      return std::unexpected(ParseError(ref, "cannot resolve against " + text::Quote(RedactURL(base))));
    case uri::Failure::Cause::memory:
      break;
  }
  // The memory cause falls out of the switch and ends up here.
  return std::unexpected(ParseError(ref, "cannot write URL"));
}

}  // namespace platform::http

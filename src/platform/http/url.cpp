#include "platform/http/url.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>

#include "platform/text/quote.hpp"

namespace platform::http {
namespace {

std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string(r.first, r.afterLast);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasSchemePrefix(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Bytes that may not appear in a URL as sent.
bool NeedsEscape(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
         c == '{' || c == '|' || c == '}';
}

Error ParseError(std::string_view text, std::string_view reason) {
  return MakeError("parse " + text::Quote(RedactURL(text)) + ": " + std::string(reason));
}

// The offset in `url` of the byte that lands at `escaped_pos` in
// EscapeInvalidBytes(url).
std::size_t OriginalOffset(std::string_view url, std::size_t escaped_pos) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (pos >= escaped_pos) return i;
    pos += NeedsEscape(static_cast<unsigned char>(url[i])) ? 3 : 1;
  }
  return url.size();
}

// Owns the members that uriparser allocates while parsing.
struct ParsedUri {
  UriUriA uri{};
  bool parsed = false;
  ~ParsedUri() {
    if (parsed) uriFreeUriMembersA(&uri);
  }
};

// Parses `escaped` (already run through EscapeInvalidBytes) into `out`;
// `original` is what messages name.
Status Parse(std::string_view original, const std::string& escaped, ParsedUri& out) {
  if (original.empty()) return std::unexpected(ParseError(original, "empty url"));
  const char* error_pos = nullptr;
  if (uriParseSingleUriA(&out.uri, escaped.c_str(), &error_pos) != URI_SUCCESS) {
    if (!HasSchemePrefix(escaped)) return std::unexpected(ParseError(original, "missing protocol scheme"));
    std::size_t at = error_pos != nullptr ? static_cast<std::size_t>(error_pos - escaped.c_str()) : 0;
    return std::unexpected(ParseError(original, "invalid URL syntax at offset " + std::to_string(at)));
  }
  out.parsed = true;
  return {};
}

Result<std::string> ToString(const UriUriA& uri) {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return Fail("cannot write URL");
  std::string out(static_cast<std::size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) return Fail("cannot write URL");
  out.resize(static_cast<std::size_t>(chars));
  return out;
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
  ParsedUri parsed;
  if (!url.empty() && uriParseSingleUriA(&parsed.uri, escaped.c_str(), nullptr) == URI_SUCCESS) {
    parsed.parsed = true;
    if (parsed.uri.userInfo.first == nullptr) return std::string(url);
    info_begin = static_cast<std::size_t>(parsed.uri.userInfo.first - escaped.c_str());
    info_end = static_cast<std::size_t>(parsed.uri.userInfo.afterLast - escaped.c_str());
  } else {
    std::size_t sep = escaped.find("://");
    if (sep == std::string::npos || !HasSchemePrefix(escaped.substr(0, sep + 1))) return std::string(url);
    info_begin = sep + 3;
    std::size_t authority_end = std::min(escaped.find_first_of("/?#", info_begin), escaped.size());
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
  std::string escaped = EscapeInvalidBytes(url);
  ParsedUri parsed;
  if (auto st = Parse(url, escaped, parsed); !st) return std::unexpected(st.error());
  const UriUriA& u = parsed.uri;
  URLParts parts;
  parts.scheme = Lower(Range(u.scheme));
  if (parts.scheme.empty()) return std::unexpected(ParseError(url, "missing protocol scheme"));
  std::string userinfo = Range(u.userInfo);
  if (auto colon = userinfo.find(':'); colon != std::string::npos) {
    parts.user = userinfo.substr(0, colon);
    parts.password = userinfo.substr(colon + 1);
  } else {
    parts.user = userinfo;
  }
  parts.host = Range(u.hostText);
  parts.port = Range(u.portText);
  return parts;
}

Result<std::string> ResolveReference(std::string_view base, std::string_view ref) {
  std::string base_text = EscapeInvalidBytes(base);
  std::string ref_text = EscapeInvalidBytes(ref);
  ParsedUri base_uri;
  if (auto st = Parse(base, base_text, base_uri); !st) return std::unexpected(st.error());
  ParsedUri ref_uri;
  const char* error_pos = nullptr;
  if (uriParseSingleUriA(&ref_uri.uri, ref_text.c_str(), &error_pos) != URI_SUCCESS) {
    std::size_t at = error_pos != nullptr ? static_cast<std::size_t>(error_pos - ref_text.c_str()) : 0;
    return std::unexpected(ParseError(ref, "invalid URL syntax at offset " + std::to_string(at)));
  }
  ref_uri.parsed = true;
  ParsedUri resolved;
  if (uriAddBaseUriExA(&resolved.uri, &ref_uri.uri, &base_uri.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return std::unexpected(ParseError(ref, "cannot resolve against " + text::Quote(RedactURL(base))));
  }
  resolved.parsed = true;
  auto text = ToString(resolved.uri);
  if (!text) return std::unexpected(ParseError(ref, text.error().message));
  return *text;
}

}  // namespace platform::http

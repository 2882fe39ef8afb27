#include "platform/http/url.hpp"

#include <cctype>

#include "platform/text/ascii.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/uri/uri.hpp"

namespace platform::http {
namespace {

bool HasSchemePrefix(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

Error ParseError(std::string_view text, std::string_view reason) {
  return MakeError("parse " + text::Quote(text) + ": " + std::string(reason));
}

// The error for `original`, whose escaped form `escaped` failed to parse.
Error SyntaxError(std::string_view original, std::string_view escaped, const uri::Failure& failure) {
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
    bool bad = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
               c == '`' || c == '{' || c == '|' || c == '}';
    if (bad) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

Result<URLParts> ParseURL(std::string_view url) {
  if (url.empty()) return std::unexpected(ParseError(url, "empty url"));
  std::string escaped = EscapeInvalidBytes(url);
  auto split = uri::Split(escaped);
  if (!split) return std::unexpected(SyntaxError(url, escaped, split.error()));
  URLParts parts;
  parts.scheme = text::ToLowerASCII(split->scheme);
  if (parts.scheme.empty()) return std::unexpected(ParseError(url, "missing protocol scheme"));
  const std::string& userinfo = split->user_info;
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
  switch (failure.cause) {
    case uri::Failure::Cause::base:
      return std::unexpected(SyntaxError(base, base_text, failure));
    case uri::Failure::Cause::syntax:
      return std::unexpected(
          ParseError(ref, "invalid URL syntax at offset " + std::to_string(failure.offset)));
    case uri::Failure::Cause::unresolvable:
      return std::unexpected(
          ParseError(ref, "cannot resolve against " + text::Quote(text::RedactPasswords(base))));
    case uri::Failure::Cause::memory:
      break;
  }
  return std::unexpected(ParseError(ref, "cannot write URL"));
}

}  // namespace platform::http

#include "platform/uri/uri.hpp"

#include <uriparser/Uri.h>

#include <optional>

namespace platform::uri {
namespace {

// Owns the members that uriparser allocates while parsing.
struct ParsedUri {
  UriUriA uri{};
  bool parsed = false;
  ParsedUri() = default;
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;
  ~ParsedUri() {
    if (parsed) uriFreeUriMembersA(&uri);
  }
};

std::string Range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string(r.first, r.afterLast);
}

// Parses `text` into `out`; the ranges in `out` point into `text`.
std::optional<Failure> Parse(std::string_view text, ParsedUri& out, Failure::Cause cause) {
  const char* error_pos = nullptr;
  int rc = uriParseSingleUriExA(&out.uri, text.data(), text.data() + text.size(), &error_pos);
  if (rc == URI_ERROR_SYNTAX) {
    return Failure{cause, error_pos != nullptr ? static_cast<std::size_t>(error_pos - text.data()) : 0};
  }
  if (rc != URI_SUCCESS) return Failure{Failure::Cause::memory, 0};
  out.parsed = true;
  return std::nullopt;
}

Outcome<std::string> Write(const UriUriA& uri) {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS)
    return std::unexpected(Failure{Failure::Cause::memory});
  std::string out(static_cast<std::size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) {
    return std::unexpected(Failure{Failure::Cause::memory});
  }
  out.resize(static_cast<std::size_t>(chars));
  return out;
}

}  // namespace

Outcome<Parts> Split(std::string_view text) {
  ParsedUri parsed;
  if (auto failure = Parse(text, parsed, Failure::Cause::syntax)) return std::unexpected(*failure);
  const UriUriA& u = parsed.uri;
  Parts parts;
  parts.scheme = Range(u.scheme);
  parts.user_info = Range(u.userInfo);
  if (u.userInfo.first != nullptr)
    parts.user_info_offset = static_cast<std::size_t>(u.userInfo.first - text.data());
  parts.host = Range(u.hostText);
  // uriparser leaves the brackets of an IP literal out of hostText.
  parts.ip_literal = u.hostData.ip6 != nullptr || u.hostData.ipFuture.first != nullptr;
  parts.port = Range(u.portText);
  parts.has_port = u.portText.first != nullptr;
  return parts;
}

Outcome<std::string> Resolve(std::string_view base, std::string_view ref) {
  ParsedUri base_uri;
  if (auto failure = Parse(base, base_uri, Failure::Cause::base)) return std::unexpected(*failure);
  ParsedUri ref_uri;
  if (auto failure = Parse(ref, ref_uri, Failure::Cause::syntax)) return std::unexpected(*failure);
  ParsedUri resolved;
  if (uriAddBaseUriExA(&resolved.uri, &ref_uri.uri, &base_uri.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return std::unexpected(Failure{Failure::Cause::unresolvable});
  }
  resolved.parsed = true;
  return Write(resolved.uri);
}

Outcome<std::string> Canonical(std::string_view text) {
  ParsedUri parsed;
  if (auto failure = Parse(text, parsed, Failure::Cause::syntax)) return std::unexpected(*failure);
  if (uriNormalizeSyntaxExA(&parsed.uri, URI_NORMALIZE_SCHEME) != URI_SUCCESS) {
    return std::unexpected(Failure{Failure::Cause::memory});
  }
  // The recomposer writes IP hosts from their binary form, an IPv6 host in
  // full eight-group hexadecimal; hide that form so the host text as written
  // is used (an IPv6 literal through the bracketed branch), then restore it
  // for the parser to free.
  UriHostDataA host = parsed.uri.hostData;
  if (host.ip6 != nullptr) parsed.uri.hostData.ipFuture = parsed.uri.hostText;
  parsed.uri.hostData.ip4 = nullptr;
  parsed.uri.hostData.ip6 = nullptr;
  auto out = Write(parsed.uri);
  parsed.uri.hostData = host;
  return out;
}

}  // namespace platform::uri

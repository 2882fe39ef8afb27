#include "publisher/embedded/canonical_url.hpp"

#include <fmt/format.h>
#include <uriparser/Uri.h>

#include "platform/text/quote.hpp"
#include "platform/unicode/unicode.hpp"

namespace publisher::embedded {
namespace {

// Frees the parser's members on every path.
struct ParsedUri {
  UriUriA uri{};
  ~ParsedUri() { uriFreeUriMembersA(&uri); }
};

std::string SyntaxError(std::string_view text, const char* error_pos) {
  auto offset = static_cast<std::size_t>(error_pos - text.data());
  if (offset >= text.size()) return fmt::format("parse {}: unexpected end", platform::text::Quote(text));
  auto decoded = platform::unicode::Decode(text, offset);
  return fmt::format("parse {}: invalid character {} at offset {}", platform::text::Quote(text),
                     platform::text::Quote(text.substr(offset, decoded.size)), offset);
}

}  // namespace

platform::Result<std::string> CanonicalURL(std::string_view text) {
  ParsedUri parsed;
  const char* error_pos = nullptr;
  int rc = uriParseSingleUriExA(&parsed.uri, text.data(), text.data() + text.size(), &error_pos);
  if (rc == URI_ERROR_SYNTAX)
    return platform::Fail(SyntaxError(text, error_pos != nullptr ? error_pos : text.data()));
  if (rc != URI_SUCCESS)
    return platform::Fail(fmt::format("parse {}: uriparser error {}", platform::text::Quote(text), rc));
  if (uriNormalizeSyntaxExA(&parsed.uri, URI_NORMALIZE_SCHEME) != URI_SUCCESS) {
    return platform::Fail(fmt::format("parse {}: cannot normalize", platform::text::Quote(text)));
  }

  // The recomposer writes IP hosts from their binary form, an IPv6 host in
  // full eight-group hexadecimal; hide that form so the host text as written
  // is used (an IPv6 literal through the bracketed branch), then restore it
  // for the parser to free.
  UriHostDataA host = parsed.uri.hostData;
  if (host.ip6 != nullptr) parsed.uri.hostData.ipFuture = parsed.uri.hostText;
  parsed.uri.hostData.ip4 = nullptr;
  parsed.uri.hostData.ip6 = nullptr;
  int size = 0;
  std::string out;
  rc = uriToStringCharsRequiredA(&parsed.uri, &size);
  if (rc == URI_SUCCESS) {
    out.resize(static_cast<std::size_t>(size) + 1);
    rc = uriToStringA(out.data(), &parsed.uri, size + 1, nullptr);
    out.resize(static_cast<std::size_t>(size));
  }
  parsed.uri.hostData = host;
  if (rc != URI_SUCCESS)
    return platform::Fail(fmt::format("parse {}: cannot write back", platform::text::Quote(text)));
  return out;
}

}  // namespace publisher::embedded

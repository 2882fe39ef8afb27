#include "publisher/embedded/canonical_url.hpp"

#include <fmt/format.h>
#include <uriparser/Uri.h>

#include "platform/text/quote.hpp"
#include "platform/text/unicode.hpp"

namespace publisher::embedded {
namespace {

// Frees the parser's members on every path.
struct ParsedUri {
  UriUriA uri{};
  ~ParsedUri() { uriFreeUriMembersA(&uri); }
};

std::string SyntaxError(std::string_view text, const char* errorPos) {
  auto offset = static_cast<std::size_t>(errorPos - text.data());
  if (offset >= text.size()) return fmt::format("parse {}: unexpected end", platform::Quote(text));
  auto rune = platform::unicode::Decode(text, offset);
  return fmt::format("parse {}: invalid character {} at offset {}", platform::Quote(text),
                     platform::Quote(text.substr(offset, rune.size)), offset);
}

}  // namespace

platform::Result<std::string> CanonicalURL(std::string_view text) {
  ParsedUri parsed;
  const char* errorPos = nullptr;
  int rc = uriParseSingleUriExA(&parsed.uri, text.data(), text.data() + text.size(), &errorPos);
  if (rc == URI_ERROR_SYNTAX)
    return platform::Fail(SyntaxError(text, errorPos != nullptr ? errorPos : text.data()));
  if (rc != URI_SUCCESS)
    return platform::Fail(fmt::format("parse {}: uriparser error {}", platform::Quote(text), rc));
  if (uriNormalizeSyntaxExA(&parsed.uri, URI_NORMALIZE_SCHEME) != URI_SUCCESS) {
    return platform::Fail(fmt::format("parse {}: cannot normalize", platform::Quote(text)));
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
    return platform::Fail(fmt::format("parse {}: cannot write back", platform::Quote(text)));
  return out;
}

}  // namespace publisher::embedded

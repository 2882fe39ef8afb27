#include "publisher/embedded/canonical_url.hpp"

#include <fmt/format.h>

#include "platform/text/quote.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/uri/uri.hpp"

namespace publisher::embedded {
namespace {

std::string SyntaxError(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return fmt::format("parse {}: unexpected end", platform::text::Quote(text));
  auto decoded = platform::unicode::Decode(text, offset);
  return fmt::format("parse {}: invalid character {} at offset {}", platform::text::Quote(text),
                     platform::text::Quote(text.substr(offset, decoded.size)), offset);
}

}  // namespace

platform::Result<std::string> CanonicalURL(std::string_view text) {
  auto canonical = platform::uri::Canonical(text);
  if (canonical) return *canonical;
  if (canonical.error().cause == platform::uri::Failure::Cause::syntax) {
    return platform::Fail(SyntaxError(text, canonical.error().offset));
  }
  return platform::Fail(fmt::format("parse {}: cannot write back", platform::text::Quote(text)));
}

}  // namespace publisher::embedded

/*
 * Decides whether an address is absolute, and resolves relative references against an absolute
 * http or https base, leaving every other input as it came.
 */
#include "publisher/web/address.hpp"

#include <string_view>

#include "platform/text/ascii.hpp"
#include "platform/uri/uri.hpp"

namespace publisher::web {
namespace {

bool IsWebScheme(std::string_view scheme) {
  return platform::text::EqualFoldASCII(scheme, "http") || platform::text::EqualFoldASCII(scheme, "https");
}

}  // namespace

bool HasScheme(std::string_view text) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // Accepts a letter, then letters, digits, "+", "-" or "." up to a colon. "c:foo" is true;
  // "a.png", ":x" and "/a:b" are false.
  if (text.empty() || !alpha(text.front())) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool IsAbsoluteWebAddress(const std::string& address) {
  auto parts = platform::uri::Split(address);
  return parts && IsWebScheme(parts->scheme) && !parts->host.empty();
}

std::string ResolveAddress(const std::string& reference, const std::string& base) {
  // Cheap exits come before parsing: an empty input or a reference with a scheme comes back
  // unchanged.
  if (reference.empty() || base.empty() || HasScheme(reference)) return reference;
  auto ref = platform::uri::Split(reference);
  if (!ref || !ref->scheme.empty() || !IsAbsoluteWebAddress(base)) return reference;
  // A failed resolution also falls back to the unchanged reference.
  return platform::uri::Resolve(base, reference).value_or(reference);
}

}  // namespace publisher::web

#include "publisher/web/address.hpp"

#include <uriparser/Uri.h>

#include <memory>
#include <string_view>

namespace publisher::web {
namespace {

// One parsed address, freed with it.
struct ParsedURI {
  UriUriA uri{};
  bool ok = false;

  explicit ParsedURI(const std::string& text) {
    const char* error_pos = nullptr;
    ok = uriParseSingleUriA(&uri, text.c_str(), &error_pos) == URI_SUCCESS;
  }
  ~ParsedURI() {
    if (ok) uriFreeUriMembersA(&uri);
  }
  ParsedURI(const ParsedURI&) = delete;
  ParsedURI& operator=(const ParsedURI&) = delete;

  std::string_view Scheme() const {
    if (uri.scheme.first == nullptr) return {};
    return {uri.scheme.first, static_cast<std::size_t>(uri.scheme.afterLast - uri.scheme.first)};
  }
  bool HasHost() const {
    return uri.hostText.first != nullptr && uri.hostText.afterLast != uri.hostText.first;
  }
};

bool IsWebScheme(std::string_view scheme) {
  if (scheme.size() != 4 && scheme.size() != 5) return false;
  std::string lower;
  for (char c : scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "http" || lower == "https";
}

}  // namespace

bool HasScheme(std::string_view text) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text.front())) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool IsAbsoluteWebAddress(const std::string& address) {
  ParsedURI parsed(address);
  return parsed.ok && IsWebScheme(parsed.Scheme()) && parsed.HasHost();
}

std::string ResolveAddress(const std::string& reference, const std::string& base) {
  if (reference.empty() || base.empty() || HasScheme(reference)) return reference;
  ParsedURI ref(reference);
  if (!ref.ok || !ref.Scheme().empty()) return reference;
  ParsedURI base_uri(base);
  if (!base_uri.ok || !IsWebScheme(base_uri.Scheme()) || !base_uri.HasHost()) return reference;

  UriUriA resolved{};
  if (uriAddBaseUriA(&resolved, &ref.uri, &base_uri.uri) != URI_SUCCESS) {
    uriFreeUriMembersA(&resolved);
    return reference;
  }
  std::string out = reference;
  int chars = 0;
  if (uriToStringCharsRequiredA(&resolved, &chars) == URI_SUCCESS) {
    std::string text(static_cast<std::size_t>(chars) + 1, '\0');
    if (uriToStringA(text.data(), &resolved, chars + 1, nullptr) == URI_SUCCESS) {
      text.resize(static_cast<std::size_t>(chars));
      out = std::move(text);
    }
  }
  uriFreeUriMembersA(&resolved);
  return out;
}

}  // namespace publisher::web

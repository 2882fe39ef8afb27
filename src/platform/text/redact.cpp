#include "platform/text/redact.hpp"

namespace platform::text {
namespace {

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

}  // namespace

std::string RedactPasswords(std::string_view text) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t pos = text.find("://"); pos != std::string_view::npos; pos = text.find("://", pos + 3)) {
    if (pos == 0 || !IsSchemeChar(text[pos - 1])) continue;
    std::size_t auth = pos + 3;
    // The authority ends at the first "/", "?", "#" or character that cannot
    // be part of a URL as it appears in a log line.
    std::size_t end = auth;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
           text[end] != ' ' && text[end] != '"' && text[end] != '\n') {
      ++end;
    }
    std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string_view::npos || at < auth || at >= end) continue;
    std::size_t colon = text.find(':', auth);
    if (colon == std::string_view::npos || colon >= at) continue;
    out.append(text.substr(done, colon + 1 - done));
    out += "xxxxx";
    done = at;
  }
  if (done == 0) return std::string(text);
  out.append(text.substr(done));
  return out;
}

}  // namespace platform::text

#pragma once

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::http {

// The parts of an absolute URL that the client and transports look at.
struct URLParts {
  std::string scheme;  // lower case
  std::string user;
  std::string password;
  std::string host;  // without IPv6 brackets
  std::string port;  // "" when the URL names none
};

// Splits an absolute URL. Fails with `parse "<url>": <reason>` when it does
// not parse or has no scheme.
Result<URLParts> ParseURL(std::string_view url);

// The URL with bytes that may not appear in a URL (blanks, controls, non-ASCII
// and a few punctuation marks) percent-encoded, as browsers do with sloppy
// addresses; a valid URL comes back unchanged.
std::string EscapeInvalidBytes(std::string_view url);

// `url` with its password, as the URL parser reads it (blanks, quotes and
// all), replaced by "xxxxx", for log lines and messages; an address without
// one comes back unchanged.
std::string RedactURL(std::string_view url);

// `ref` resolved against the absolute URL `base` (RFC 3986 section 5).
// Fails with `parse "<ref>": <reason>`.
Result<std::string> ResolveReference(std::string_view base, std::string_view ref);

}  // namespace platform::http

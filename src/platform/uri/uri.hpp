#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace platform::uri {

// Why a text could not be used as a URI reference.
struct Failure {
  enum class Cause {
    syntax,        // the text is not a URI reference
    base,          // Resolve: the base is not a URI reference
    unresolvable,  // Resolve: the base cannot serve (it has no scheme)
    memory,        // the parser ran out of memory
  };
  Cause cause = Cause::syntax;
  // For syntax and base: the offset of the first byte that does not fit,
  // the text's size when it ends too early.
  std::size_t offset = 0;
};

template <class T>
using Outcome = std::expected<T, Failure>;

// The parts of a URI reference (RFC 3986) as written; absent parts are "".
struct Parts {
  std::string scheme;
  std::string user_info;
  std::string host;         // without the brackets of an IP literal
  bool ip_literal = false;  // the host was written in brackets
  std::string port;
  bool has_port = false;  // a ":" follows the host, even with no digits after it
  // Where user_info begins in the text, so that a caller can rewrite that
  // part in place (hiding a password); 0 when there is none.
  std::size_t user_info_offset = 0;
};

// Splits `text`, which may hold any bytes.
Outcome<Parts> Split(std::string_view text);

// `ref` resolved against `base` (RFC 3986 section 5, strictly: a scheme in
// `ref` always wins) and written back; an IP host comes back in the form
// the parser gives it (an IPv6 address as eight groups of four digits).
Outcome<std::string> Resolve(std::string_view base, std::string_view ref);

// `text` written back with its scheme in lower case and everything else,
// the host included, as written.
Outcome<std::string> Canonical(std::string_view text);

}  // namespace platform::uri

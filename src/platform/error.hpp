#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace platform {

// What an error is about, for callers that must tell failures apart
// (end of input, a cancelled request, a transport failure the retry
// policy must not repeat). Most errors are simply `other`.
enum class ErrorKind {
  other,
  eof,       // the input ended
  canceled,  // the request's context ended
  too_many_redirects,
  unsupported_protocol,   // a scheme other than http and https
  untrusted_certificate,  // self-signed or unknown authority
  not_found,              // a file that does not exist
};

// An error is a message text, optionally wrapping a cause. The message of a
// wrapping error already holds the cause's text ("outer: inner"); the cause
// stays reachable so callers can still ask what went wrong underneath.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;
  std::shared_ptr<const Error> cause;

  const std::string& Message() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;

// Result of an operation that gives nothing but may fail.
using Status = std::expected<void, Error>;

Error MakeError(std::string message, ErrorKind kind = ErrorKind::other);

// "context: cause", with the cause kept reachable.
Error Wrap(std::string context, Error cause);

// An error whose text is exactly `message`, with `cause` reachable but not
// repeated in the text.
Error WithCause(std::string message, Error cause);

// True when the error, or any error it wraps, is of the given kind.
bool Is(const Error& error, ErrorKind kind);

inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::other) {
  return std::unexpected(MakeError(std::move(message), kind));
}

}  // namespace platform

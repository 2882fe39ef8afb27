#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/http/http.hpp"

namespace platform::retry {

enum class RetryVerdict { stop, retry };

// The policy's answer for one attempt. `error`, when set, ends the request
// with that cause even if a response came.
struct RetryDecision {
  RetryVerdict verdict = RetryVerdict::stop;
  std::optional<Error> error;
};

// Stops with the context's error once it has ended; retries transport
// errors except too many redirects, an unsupported scheme and an untrusted
// certificate; retries statuses 429, 0 and 500 or more other than 501;
// stops for everything else.
RetryDecision DefaultRetryPolicy(const Context& ctx, const Result<http::Response>& outcome);

// The wait a "Retry-After" value asks for when it is a whole decimal number
// of seconds; nullopt for a date or anything else.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value);

// The wait before attempt index + 1: the "Retry-After" seconds of a 429 or
// 503 response, without limit; otherwise `min` times 2^index, at most `max`.
std::chrono::milliseconds DefaultBackoff(std::chrono::milliseconds min, std::chrono::milliseconds max,
                                         int index, const Result<http::Response>& outcome);

}  // namespace platform::retry

#include "platform/retry/policy.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace platform::retry {

RetryDecision DefaultRetryPolicy(const Context& ctx, const Result<http::Response>& outcome) {
  if (ctx.Done()) return {RetryVerdict::stop, ctx.Err()};
  if (!outcome) {
    // These failures come out the same however often they are tried.
    const Error& err = outcome.error();
    if (Is(err, ErrorKind::too_many_redirects) || Is(err, ErrorKind::unsupported_protocol) ||
        Is(err, ErrorKind::untrusted_certificate)) {
      return {RetryVerdict::stop, std::nullopt};
    }
    return {RetryVerdict::retry, std::nullopt};
  }
  // 429 and 5xx mean the server is overloaded or failing for now; 501 says
  // it will never support the request, so asking again is pointless. A
  // status of 0 is a response the transport could not make sense of.
  int status = outcome->status;
  if (status == 429 || status == 0 || (status >= 500 && status != 501))
    return {RetryVerdict::retry, std::nullopt};
  return {RetryVerdict::stop, std::nullopt};
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (ec != std::errc() || end != value.data() + value.size() || value.front() == '-') return std::nullopt;
  // Beyond this the wait in milliseconds would overflow.
  if (seconds > std::numeric_limits<std::int64_t>::max() / 1000) return std::nullopt;
  return std::chrono::seconds(seconds);
}

std::chrono::milliseconds DefaultBackoff(std::chrono::milliseconds min, std::chrono::milliseconds max,
                                         int index, const Result<http::Response>& outcome) {
  if (outcome && (outcome->status == 429 || outcome->status == 503)) {
    auto values = outcome->headers.Values("Retry-After");
    if (!values.empty()) {
      // The server knows best how long it needs, so its wait is not capped.
      if (auto wait = ParseRetryAfter(values.front())) return *wait;
    }
  }
  std::chrono::milliseconds wait = min;
  for (int i = 0; i < index && wait < max; ++i) wait *= 2;
  return wait > max ? max : wait;
}

}  // namespace platform::retry

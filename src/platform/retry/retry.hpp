#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/clock.hpp"
#include "platform/http/http.hpp"
#include "platform/retry/policy.hpp"

namespace platform::retry {

using RetryPolicy = std::function<RetryDecision(const Context& ctx, const Result<http::Response>& outcome)>;
using Backoff =
    std::function<std::chrono::milliseconds(std::chrono::milliseconds min, std::chrono::milliseconds max,
                                            int index, const Result<http::Response>& outcome)>;
// Called before every attempt; index 0 is the first.
using RequestLogHook = std::function<void(const http::Request& request, int index)>;

// A client that repeats a request while its policy asks for it, waiting the
// back-off time between attempts. It writes no log lines of its own.
struct RetryClient {
  std::shared_ptr<http::Client> inner;
  int retry_max = 4;
  std::chrono::milliseconds wait_min = std::chrono::seconds(1);
  std::chrono::milliseconds wait_max = std::chrono::seconds(30);
  RetryPolicy check_retry = DefaultRetryPolicy;
  Backoff backoff = DefaultBackoff;
  RequestLogHook request_log_hook;  // may be empty
  Clock* clock = &SystemClock();    // not owned; waits go through it
};

// Sends `request` through `client.inner` up to retry_max + 1 times. Gives the
// first response the policy accepts; otherwise the error
// "METHOD url giving up after N attempt(s)[: cause]" (password redacted),
// whose cause is the policy's error or the last transport error. A context
// that ends during a wait gives the context's error itself.
Result<http::Response> Do(const RetryClient& client, const http::Request& request);

// A transport that hands each request to a retrying client, so an ordinary
// Client on top of it gets retries.
class RetryTransport final : public http::Transport {
 public:
  explicit RetryTransport(RetryClient client) : client_(std::move(client)) {}
  Result<http::Response> RoundTrip(const http::Request& request) override { return Do(client_, request); }

 private:
  RetryClient client_;
};

}  // namespace platform::retry

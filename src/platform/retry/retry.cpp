#include "platform/retry/retry.hpp"

#include <fmt/format.h>

#include <optional>

#include "platform/text/redact.hpp"

namespace platform::retry {
Result<http::Response> Do(const RetryClient& client, const http::Request& request) {
  int attempts = 0;
  std::optional<Error> cause;
  for (int i = 0;; ++i) {
    attempts = i + 1;
    if (client.request_log_hook) client.request_log_hook(request, i);
    Result<http::Response> outcome = client.inner->Do(request);
    RetryDecision decision = client.check_retry(request.ctx, outcome);

    if (decision.verdict == RetryVerdict::stop) {
      if (!decision.error && outcome) return outcome;
      cause = decision.error ? decision.error : std::optional<Error>(outcome.error());
      if (outcome) http::DiscardBody(*outcome);
      break;
    }
    if (i >= client.retry_max) {
      // A last response that still asks for a retry (a fifth 503) is no
      // failure of its own, so the give-up error has no cause then.
      if (outcome) {
        http::DiscardBody(*outcome);
      } else {
        cause = outcome.error();
      }
      break;
    }
    std::chrono::milliseconds wait = client.backoff(client.wait_min, client.wait_max, i, outcome);
    if (outcome) http::DiscardBody(*outcome);
    if (Status slept = client.clock->Sleep(request.ctx, wait); !slept) return std::unexpected(slept.error());
  }

  std::string text = fmt::format("{} {} giving up after {} attempt(s)", request.method,
                                 text::RedactPasswords(request.url), attempts);
  if (cause) return std::unexpected(Wrap(std::move(text), std::move(*cause)));
  return std::unexpected(MakeError(std::move(text)));
}

}  // namespace platform::retry

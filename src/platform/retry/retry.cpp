#include "platform/retry/retry.hpp"

#include <fmt/format.h>

#include <optional>

#include "platform/text/redact.hpp"

namespace platform::retry {
namespace {

// Reading a little of the body lets the connection go back to the pool
// instead of being torn down; more than that is not worth the wait.
void DrainAndClose(http::Response& response) {
  if (!response.body) return;
  io::Discard(*response.body, 4096);
  response.body->Close();
}

}  // namespace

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
      if (outcome) DrainAndClose(*outcome);
      break;
    }
    if (i >= client.retry_max) {
      // A last response that still asks for a retry (a fifth 503) is no
      // failure of its own, so the give-up error has no cause then.
      if (outcome) {
        DrainAndClose(*outcome);
      } else {
        cause = outcome.error();
      }
      break;
    }
    std::chrono::milliseconds wait = client.backoff(client.wait_min, client.wait_max, i, outcome);
    if (outcome) DrainAndClose(*outcome);
    if (Status slept = client.clock->Sleep(request.ctx, wait); !slept) return std::unexpected(slept.error());
  }

  std::string text = fmt::format("{} {} giving up after {} attempt(s)", request.method,
                                 text::RedactPasswords(request.url), attempts);
  if (cause) return std::unexpected(Wrap(std::move(text), std::move(*cause)));
  return std::unexpected(MakeError(std::move(text)));
}

}  // namespace platform::retry

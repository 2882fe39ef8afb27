#include "fetch_stack.hpp"

#include <fmt/format.h>

#include "platform/cache/cache.hpp"
#include "platform/http/curl_transport.hpp"
#include "platform/retry/retry.hpp"
#include "platform/text/redact.hpp"

namespace vantile {
namespace {

std::string LowerMethod(std::string method) {
  for (char& c : method) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return method;
}

}  // namespace

std::string RequestLogLine(const platform::http::Request& request, int index) {
  std::string url = platform::RedactPasswords(request.url);
  if (index == 0) return fmt::format("[http] {}: {}", LowerMethod(request.method), url);
  return fmt::format("[http] retry {}: {}: {}", index + 1, LowerMethod(request.method), url);
}

std::shared_ptr<platform::http::Client> BuildFetchStack(const std::string& cacheDir, platform::Logger& info,
                                                        std::shared_ptr<platform::http::Transport> network,
                                                        platform::Clock& clock) {
  using namespace platform::http;
  auto store = std::make_shared<DiskStore>(cacheDir, DiskStore::kDefaultMemoryLimit);
  auto cache = std::make_shared<CachingTransport>(std::move(network), std::move(store), clock, Marking::on);

  RetryClient retry;
  // The inner client follows redirects itself, so each hop goes through the
  // cache and a retry repeats the whole chain.
  retry.inner = std::make_shared<Client>(cache, 10);
  retry.retry_max = 4;
  retry.wait_min = std::chrono::seconds(1);
  retry.wait_max = std::chrono::seconds(30);
  retry.check_retry = DefaultRetryPolicy;
  retry.backoff = DefaultBackoff;
  retry.request_log_hook = [&info](const Request& request, int index) {
    info.Print(RequestLogLine(request, index));
  };
  retry.clock = &clock;

  return std::make_shared<Client>(std::make_shared<RetryTransport>(std::move(retry)), 10);
}

void InstallFetchStack(const std::string& cacheDir, platform::Logger& info) {
  // The curl transport loads libcurl on its first request, so a run that
  // fetches nothing never pays for it.
  platform::http::SetDefaultClient(
      BuildFetchStack(cacheDir, info, platform::http::NewCurlTransport(), platform::SystemClock()));
}

}  // namespace vantile

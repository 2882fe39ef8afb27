/*
 * Wraps a network transport in a disk cache, a client that follows redirects, a retry transport
 * that logs each attempt, and an outer redirect-following client. A request runs outer client,
 * retry transport, inner client, cache, network, in that order. InstallFetchStack makes that stack
 * the process-wide default client, and the logger and clock are held by reference for the client's
 * whole life.
 */
#include "application/fetch_stack.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "application/version.hpp"
#include "platform/cache/cache.hpp"
#include "platform/http/curl_transport.hpp"
#include "platform/retry/retry.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/redact.hpp"

namespace application {
std::string RequestLogLine(const platform::http::Request& request, int index) {
  std::string url = platform::text::RedactPasswords(request.url);
  // Index 0 is the first attempt; later ones count from 2, so index 1 logs "retry 2".
  if (index == 0) return fmt::format("[http] {}: {}", platform::text::ToLowerASCII(request.method), url);
  return fmt::format("[http] retry {}: {}: {}", index + 1, platform::text::ToLowerASCII(request.method), url);
}

std::shared_ptr<platform::http::Client> BuildFetchStack(const std::string& cache_dir, platform::Logger& info,
                                                        std::shared_ptr<platform::http::Transport> network,
                                                        platform::Clock& clock,
                                                        platform::cache::DiskStore::Access access) {
  using platform::http::Client;
  namespace cache = platform::cache;
  namespace retry = platform::retry;
  auto store = std::make_shared<cache::DiskStore>(cache_dir, cache::DiskStore::kDefaultMemoryLimit, access);
  // Stale leftovers are judged against the clock's current time, so a scripted clock decides which
  // ones go.
  store->RemoveStaleTemporaries(clock.Now());
  auto caching = std::make_shared<cache::CachingTransport>(std::move(network), std::move(store), clock,
                                                           cache::Marking::on);

  retry::RetryClient retrying;
  // The inner client follows redirects itself, so each hop goes through the
  // cache and a retry repeats the whole chain.
  retrying.inner = std::make_shared<Client>(caching, 10);
  retrying.retry_max = 4;
  retrying.wait_min = std::chrono::seconds(1);
  retrying.wait_max = std::chrono::seconds(30);
  retrying.check_retry = retry::DefaultRetryPolicy;
  retrying.backoff = retry::DefaultBackoff;
  // The lambda captures `info` by reference, so the logger must outlive every request the client
  // makes.
  retrying.request_log_hook = [&info](const platform::http::Request& request, int index) {
    info.Print(RequestLogLine(request, index));
  };
  retrying.clock = &clock;

  // The outer client is where redirects are followed first; each attempt the retry transport makes
  // goes through the inner client's own redirect limit of 10.
  return std::make_shared<Client>(std::make_shared<retry::RetryTransport>(std::move(retrying)), 10);
}

void InstallFetchStack(const std::string& cache_dir, platform::Logger& info, int jobs,
                       platform::cache::DiskStore::Access access) {
  // The curl transport loads libcurl on its first request, so a run that
  // fetches nothing never pays for it.
  platform::http::CurlOptions options;
  options.user_agent = std::string(UserAgent());
  // At least two connections per host even when `jobs` is 1 or less: jobs 8 gives 8, jobs 0 gives
  // 2.
  options.max_host_connections = std::max(2L, static_cast<long>(jobs));
  platform::http::SetDefaultClient(BuildFetchStack(cache_dir, info,
                                                   platform::http::NewCurlTransport(std::move(options)),
                                                   platform::SystemClock(), access));
}

}  // namespace application

// One page fetched through the whole fetch stack: from the network (a
// loopback server, nothing kept), from the store's memory layer, and from
// its files alone (a later run's first fetch).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "application/fetch_stack.hpp"
#include "platform/cache/cache.hpp"
#include "platform/http/curl_transport.hpp"
#include "platform/io.hpp"
#include "support/loopback_server.hpp"

namespace {

using namespace platform::http;
using namespace platform::cache;

// A page of about 20 KiB, the size of a typical video page's head and a bit.
std::string Page() {
  std::string page = "<html><head><title>Episode</title>";
  while (page.size() < 20 * 1024)
    page += "<meta property=\"og:description\" content=\"Lorem ipsum dolor sit amet\">\n";
  return page + "</head><body></body></html>";
}

// A loopback server with a page that may not be stored and one that stays
// fresh for an hour.
class Loopback {
 public:
  Loopback() {
    server_->Get("/fresh", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(Page(), "text/html");
    });
    server_->Get("/cached", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Date", testing_support::HTTPDateNow());
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content(Page(), "text/html");
    });
    server_->set_tcp_nodelay(true);
    server_.Start();
  }
  std::string URL(const std::string& path) const { return server_.URL(path); }

 private:
  testing_support::LoopbackServer server_;
};

class CacheDir {
 public:
  CacheDir() {
    std::string tmpl = std::filesystem::temp_directory_path() / "cache-bench-XXXXXX";
    path = ::mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~CacheDir() { std::filesystem::remove_all(path); }
  std::string path;
};

std::shared_ptr<Transport> Network() {
  CurlOptions options;
  options.proxy = ProxySettings{};
  return NewCurlTransport(options);
}

bool Fetch(Client& client, const std::string& url, benchmark::State& state) {
  auto response = client.Do(*NewRequest(platform::Context::Background(), "GET", url));
  if (!response) {
    state.SkipWithError(response.error().message.c_str());
    return false;
  }
  auto body = platform::io::ReadAll(*response->body);
  response->body->Close();
  benchmark::DoNotOptimize(body);
  return true;
}

void BM_NetworkFetch(benchmark::State& state) {
  Loopback server;
  CacheDir dir;
  platform::DiscardLogger info;
  auto client = application::BuildFetchStack(dir.path, info, Network(), platform::SystemClock());
  for (auto _ : state) {
    if (!Fetch(*client, server.URL("/fresh"), state)) return;
  }
}
BENCHMARK(BM_NetworkFetch)->Unit(benchmark::kMicrosecond);

void BM_CachedFetchFromMemory(benchmark::State& state) {
  Loopback server;
  CacheDir dir;
  platform::DiscardLogger info;
  auto client = application::BuildFetchStack(dir.path, info, Network(), platform::SystemClock());
  if (!Fetch(*client, server.URL("/cached"), state)) return;
  for (auto _ : state) {
    if (!Fetch(*client, server.URL("/cached"), state)) return;
  }
}
BENCHMARK(BM_CachedFetchFromMemory)->Unit(benchmark::kMicrosecond);

// The store without its memory layer: each fetch opens, reads and verifies
// the entry file.
void BM_CachedFetchFromDisk(benchmark::State& state) {
  Loopback server;
  CacheDir dir;
  auto store = std::make_shared<DiskStore>(dir.path, 0);
  Client client(std::make_shared<CachingTransport>(Network(), store, platform::SystemClock(), Marking::on));
  if (!Fetch(client, server.URL("/cached"), state)) return;
  for (auto _ : state) {
    if (!Fetch(client, server.URL("/cached"), state)) return;
  }
}
BENCHMARK(BM_CachedFetchFromDisk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

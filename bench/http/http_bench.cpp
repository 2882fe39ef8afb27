// The network transport against a loopback server: what an abandoned body
// costs, and what one small fetch costs.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/http/curl_transport.hpp"
#include "platform/io.hpp"
#include "support/loopback_server.hpp"

namespace {

using platform::http::Client;
using platform::http::CurlOptions;
using platform::http::NewCurlTransport;
using platform::http::NewRequest;
using platform::http::ProxySettings;

// Wraps the network transport in a shared Client, with options.proxy set to a default
// ProxySettings; each benchmark builds one client and reuses it for all of its requests.
std::shared_ptr<Client> LoopbackClient() {
  CurlOptions options;
  options.proxy = ProxySettings{};
  return std::make_shared<Client>(NewCurlTransport(options));
}

// A 50 MB page whose head ends within the first KiB; the reader stops after
// 8 KiB and closes. Reports how many bytes the server managed to send.
void BM_AbandonedLargePage(benchmark::State& state) {
  constexpr std::size_t kSize = 50 * 1024 * 1024;
  // Atomic because the content provider runs on the server's thread, while the benchmark thread
  // zeroes it and reads it.
  std::atomic<std::size_t> written{0};
  std::size_t total = 0;
  auto client = LoopbackClient();
  for (auto _ : state) {
    // A fresh server each iteration, so no connection or unfinished send carries over from one run
    // to the next.
    testing_support::LoopbackServer server{testing_support::Connections::one_request_each};
    server->Get("/page", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kSize, "text/plain",
                               [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Chunks are at most 16 KiB, and the first one begins with a
                                 // complete, empty head.
                                 std::string chunk(std::min<std::size_t>(length, 16 * 1024), 'x');
                                 if (offset == 0) chunk.replace(0, 21, "<html><head></head>\n");
                                 // A failed write means the client has gone; returning false stops
                                 // the provider, so written counts only the bytes the sink
                                 // accepted.
                                 if (!sink.write(chunk.data(), chunk.size())) return false;
                                 written += chunk.size();
                                 return true;
                               });
    });
    server.Start();
    written = 0;
    auto request = NewRequest(platform::Context::Background(), "GET", server.URL("/page"));
    auto response = client->Do(*request);
    if (!response) {
      state.SkipWithError(response.error().message.c_str());
      return;
    }
    char buf[1024];
    // Reads 1 KiB at a time until 8 KiB or more have arrived, a read fails, or the body ends (a
    // read of 0).
    for (std::size_t got = 0; got < 8 * 1024;) {
      auto n = response->body->Read(buf);
      if (!n || *n == 0) break;
      got += *n;
    }
    response->body->Close();
    server.Stop();
    // total gathers the bytes the server had written by the time Stop returns.
    total += written.load();
  }
  // Average per iteration; with the five iterations set below, this is total divided by 5.
  state.counters["server_bytes"] =
      benchmark::Counter(static_cast<double>(total) / static_cast<double>(state.iterations()));
  state.counters["page_bytes"] = static_cast<double>(kSize);
}
BENCHMARK(BM_AbandonedLargePage)->Unit(benchmark::kMillisecond)->Iterations(5);

// One GET of a 20 KiB page read to its end, on a pooled connection.
void BM_LoopbackFetch(benchmark::State& state) {
  const std::string page(20 * 1024, 'p');
  testing_support::LoopbackServer server{testing_support::Connections::one_request_each};
  server->Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "application/octet-stream");
  });
  // A large keep-alive count keeps the one pooled connection open for every iteration.
  server->set_keep_alive_max_count(1'000'000);
  server.Start();
  auto client = LoopbackClient();
  for (auto _ : state) {
    auto request = NewRequest(platform::Context::Background(), "GET", server.URL("/page"));
    auto response = client->Do(*request);
    if (!response) {
      state.SkipWithError(response.error().message.c_str());
      break;
    }
    auto body = platform::io::ReadAll(*response->body);
    benchmark::DoNotOptimize(body);
  }
  // Releases the client's pooled connection and zeroes the keep-alive timeout before the server is
  // destroyed at the end of the scope.
  client.reset();
  server->set_keep_alive_timeout(0);
}
BENCHMARK(BM_LoopbackFetch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

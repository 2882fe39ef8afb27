// The assembled stack (retries, cache, curl transport) against loopback
// servers, with a clock that records waits instead of sleeping.
#include "application/fetch_stack.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "platform/http/curl_transport.hpp"
#include "support/fake_clock.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "support/recording_logger.hpp"
#include "support/temp_dir.hpp"

namespace application {
namespace {

using namespace std::chrono;
using platform::http::Client;
using platform::http::NewRequest;
using platform::http::Response;
using testing_support::Connections;
using testing_support::FakeClock;
using testing_support::HTTPDate;
using testing_support::LoopbackServer;
using testing_support::RecordingLogger;

class FetchStack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    client = BuildFetchStack(cache.path(), info, platform::http::NewCurlTransport(), clock);
  }
  void TearDown() override { server.Stop(); }
  std::string URL(const std::string& path) const { return server.URL(path); }

  // Sends a GET through the stack; gives "<status> <body>" or the error.
  std::string Get(const std::string& url, Response* out = nullptr) {
    auto request = NewRequest(platform::Context::Background(), "GET", url);
    if (!request) return request.error().message;
    auto response = client->Do(*request);
    if (!response) return response.error().message;
    auto body = platform::io::ReadAll(*response->body);
    response->body->Close();
    std::string text = std::to_string(response->status) + " " + (body ? *body : "read error");
    if (out) *out = std::move(*response);
    return text;
  }

  void Fresh(httplib::Response& res, const std::string& body) {
    res.set_header("Date", HTTPDate(clock.now));
    res.set_header("Cache-Control", "max-age=600");
    res.set_content(body, "text/html");
  }

  testing_support::TempDir cache;
  RecordingLogger info;
  FakeClock clock{floor<seconds>(system_clock::now())};
  LoopbackServer server{Connections::one_request_each};
  std::shared_ptr<Client> client;
  std::atomic<int> hits = 0;
};

TEST_F(FetchStack, OverloadedServerIsRetriedWithGrowingWaits) {
  server->Get("/flaky", [this](const httplib::Request&, httplib::Response& res) {
    if (++hits <= 4) {
      res.status = 503;
      return;
    }
    res.set_content("ok", "text/plain");
  });
  EXPECT_EQ(Get(URL("/flaky")), "200 ok");
  std::string u = URL("/flaky");
  EXPECT_EQ(info.lines, (std::vector<std::string>{"[http] get: " + u, "[http] retry 2: get: " + u,
                                                  "[http] retry 3: get: " + u, "[http] retry 4: get: " + u,
                                                  "[http] retry 5: get: " + u}));
  EXPECT_EQ(clock.waits, (std::vector<milliseconds>{1s, 2s, 4s, 8s}));
}

TEST_F(FetchStack, GivingUpNamesTheAttempts) {
  server->Get("/down", [this](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.status = 503;
  });
  std::string u = URL("/down");
  EXPECT_EQ(Get(u), "Get \"" + u + "\": GET " + u + " giving up after 5 attempt(s)");
  EXPECT_EQ(hits, 5);

  std::string closed_port = std::to_string(testing_support::UnusedPort());
  std::string refused = "http://127.0.0.1:" + closed_port + "/";
  EXPECT_EQ(Get(refused), "Get \"" + refused + "\": GET " + refused +
                              " giving up after 5 attempt(s): Get \"" + refused +
                              "\": dial tcp 127.0.0.1:" + closed_port + ": connection refused");
  EXPECT_EQ(info.lines.size(), 10u);
}

TEST_F(FetchStack, RetryAfterAndFinalStatuses) {
  server->Get("/busy", [this](const httplib::Request&, httplib::Response& res) {
    if (++hits == 1) {
      res.status = 429;
      res.set_header("Retry-After", "120");
      return;
    }
    res.set_content("done", "text/plain");
  });
  server->Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server->Get("/never", [](const httplib::Request&, httplib::Response& res) { res.status = 501; });
  EXPECT_EQ(Get(URL("/busy")), "200 done");
  EXPECT_EQ(clock.waits, (std::vector<milliseconds>{120s}));
  info.lines.clear();
  EXPECT_EQ(Get(URL("/missing")).substr(0, 3), "404");
  EXPECT_EQ(Get(URL("/never")).substr(0, 3), "501");
  EXPECT_EQ(info.lines,
            (std::vector<std::string>{"[http] get: " + URL("/missing"), "[http] get: " + URL("/never")}));
  EXPECT_EQ(clock.waits.size(), 1u);
}

TEST_F(FetchStack, FreshPageIsFetchedOnceAndMarked) {
  server->Get("/page", [this](const httplib::Request&, httplib::Response& res) {
    ++hits;
    Fresh(res, "<html><head><title>T</title></head></html>");
  });
  Response first, second;
  EXPECT_EQ(Get(URL("/page"), &first), "200 <html><head><title>T</title></head></html>");
  clock.now += 60s;
  EXPECT_EQ(Get(URL("/page"), &second), "200 <html><head><title>T</title></head></html>");
  EXPECT_EQ(hits, 1);
  EXPECT_FALSE(first.headers.Has("X-From-Cache"));
  EXPECT_EQ(second.headers.Get("X-From-Cache"), "1");
  // The hook logs the attempt even when the store answers it.
  EXPECT_EQ(info.lines,
            (std::vector<std::string>{"[http] get: " + URL("/page"), "[http] get: " + URL("/page")}));
}

TEST_F(FetchStack, RedirectHopsAreCachedOneByOne) {
  std::atomic<int> a = 0, b = 0, c = 0;
  server->Get("/a", [&](const httplib::Request&, httplib::Response& res) {
    ++a;
    res.status = 301;
    res.set_header("Location", "/b");
    res.set_header("Date", HTTPDate(clock.now));
    res.set_header("Cache-Control", "max-age=600");
  });
  server->Get("/b", [&](const httplib::Request&, httplib::Response& res) {
    ++b;
    res.status = 302;
    res.set_header("Location", URL("/c"));  // no freshness: asked again each time
  });
  server->Get("/c", [&](const httplib::Request&, httplib::Response& res) {
    ++c;
    Fresh(res, "end");
  });
  EXPECT_EQ(Get(URL("/a")), "200 end");
  EXPECT_EQ(Get(URL("/a")), "200 end");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(info.lines, (std::vector<std::string>{"[http] get: " + URL("/a"), "[http] get: " + URL("/a")}));
}

TEST_F(FetchStack, StalePageIsRevalidated) {
  server->Get("/etag", [this](const httplib::Request& req, httplib::Response& res) {
    ++hits;
    res.set_header("Date", HTTPDate(clock.now));
    res.set_header("ETag", "\"v1\"");
    if (req.get_header_value("If-None-Match") == "\"v1\"") {
      res.status = 304;
      return;
    }
    res.set_content("body", "text/plain");
  });
  EXPECT_EQ(Get(URL("/etag")), "200 body");
  Response second;
  EXPECT_EQ(Get(URL("/etag"), &second), "200 body");
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(second.headers.Get("X-From-Cache"), "1");
}

TEST(RequestLogLine, FormatsAttemptsAndHidesPasswords) {
  auto r = NewRequest(platform::Context::Background(), "GET", "https://ann:secret@example.test/p?q=1");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(RequestLogLine(*r, 0), "[http] get: https://ann:xxxxx@example.test/p?q=1");
  EXPECT_EQ(RequestLogLine(*r, 3), "[http] retry 4: get: https://ann:xxxxx@example.test/p?q=1");
}

TEST(InstallFetchStack, FillsTheDefaultSlotWithoutTouchingTheDisk) {
  testing_support::TempDir dir;
  platform::DiscardLogger info;
  InstallFetchStack(dir.Join("not-created"), info);
  EXPECT_NE(platform::http::DefaultClient(), nullptr);
  EXPECT_FALSE(testing_support::Exists(dir.Join("not-created")));
  platform::http::SetDefaultClient(nullptr);
}

}  // namespace
}  // namespace application

#include "platform/retry/retry.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/fake_clock.hpp"

namespace platform::retry {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing_support::FakeClock;

// A body that counts how often transfers were closed.
class CountingBody final : public io::ReadCloser {
 public:
  CountingBody(std::string data, int* closes) : reader_(std::move(data)), closes_(closes) {}
  Result<std::size_t> Read(std::span<char> buf) override { return reader_.Read(buf); }
  void Close() override {
    if (!closed_) ++*closes_;
    closed_ = true;
  }

 private:
  io::StringReader reader_;
  int* closes_;
  bool closed_ = false;
};

// One scripted answer: a status (with an optional Retry-After), or a
// transport error when `error` is set.
struct Step {
  int status = 200;
  std::string retry_after;
  std::optional<Error> error;
};

Step Answer(int status, std::string retry_after = "") {
  return Step{status, std::move(retry_after), std::nullopt};
}
Step Fails(Error error) { return Step{0, "", std::move(error)}; }

class ScriptedTransport final : public http::Transport {
 public:
  explicit ScriptedTransport(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}
  Result<http::Response> RoundTrip(const http::Request&) override {
    ++calls;
    Step step = steps_.size() > 1 ? steps_.front() : steps_.back();
    if (steps_.size() > 1) steps_.pop_front();
    if (step.error) return std::unexpected(*step.error);
    http::Response r;
    r.status = step.status;
    if (!step.retry_after.empty()) r.headers.Add("Retry-After", step.retry_after);
    r.body = std::make_unique<CountingBody>("body", &closes);
    return r;
  }
  int calls = 0;
  int closes = 0;

 private:
  std::deque<Step> steps_;  // the last step repeats
};

class RetryLoop : public ::testing::Test {
 protected:
  Result<http::Response> Run(std::vector<Step> steps, std::string url = "http://example.test/page") {
    transport = std::make_shared<ScriptedTransport>(std::move(steps));
    RetryClient client;
    client.inner = std::make_shared<http::Client>(transport);
    client.clock = &clock;
    client.request_log_hook = [this](const http::Request& r, int index) {
      hooks.push_back(r.method + " " + std::to_string(index));
    };
    auto request = http::NewRequest(ctx, "GET", std::move(url));
    EXPECT_TRUE(request.has_value());
    return Do(client, *request);
  }

  Context ctx = Context::WithCancel();
  FakeClock clock;
  std::shared_ptr<ScriptedTransport> transport;
  std::vector<std::string> hooks;
};

Error Refused() { return MakeError("dial tcp 127.0.0.1:9: connection refused"); }

TEST_F(RetryLoop, ServerRecoversAfterFourOverloads) {
  auto r = Run({Answer(503), Answer(503), Answer(503), Answer(503), Answer(200)});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(hooks, (std::vector<std::string>{"GET 0", "GET 1", "GET 2", "GET 3", "GET 4"}));
  EXPECT_EQ(clock.waits, (std::vector<milliseconds>{seconds(1), seconds(2), seconds(4), seconds(8)}));
  EXPECT_EQ(transport->closes, 4);  // every discarded 503 body, not the returned one
}

TEST_F(RetryLoop, OverloadToTheEndGivesUpWithoutCause) {
  auto r = Run({Answer(503)});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "GET http://example.test/page giving up after 5 attempt(s)");
  EXPECT_EQ(r.error().cause, nullptr);
  EXPECT_EQ(transport->calls, 5);
  EXPECT_EQ(transport->closes, 5);
  EXPECT_EQ(clock.waits.size(), 4u);
}

TEST_F(RetryLoop, RetryAfterWaitsBeyondTheLimit) {
  auto r = Run({Answer(429, "120"), Answer(200)});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(clock.waits, (std::vector<milliseconds>{seconds(120)}));
}

TEST_F(RetryLoop, FinalStatusesAreReturnedAfterOneAttempt) {
  for (int status : {404, 501, 301, 200}) {
    SCOPED_TRACE(status);
    hooks.clear();
    auto r = Run({Answer(status)});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(hooks, (std::vector<std::string>{"GET 0"}));
    EXPECT_EQ(transport->closes, 0);
  }
  EXPECT_TRUE(clock.waits.empty());
}

TEST_F(RetryLoop, RefusedConnectionIsTheCauseAfterFiveAttempts) {
  auto r = Run({Fails(Refused())});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "GET http://example.test/page giving up after 5 attempt(s): "
            "Get \"http://example.test/page\": dial tcp 127.0.0.1:9: connection refused");
  ASSERT_NE(r.error().cause, nullptr);
  EXPECT_EQ(transport->calls, 5);
  EXPECT_EQ(clock.waits.size(), 4u);
}

TEST_F(RetryLoop, UntrustedCertificateIsTriedOnce) {
  auto r =
      Run({Fails(MakeError("certificate signed by unknown authority", ErrorKind::untrusted_certificate))});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "GET http://example.test/page giving up after 1 attempt(s): "
            "Get \"http://example.test/page\": certificate signed by unknown authority");
  EXPECT_TRUE(Is(r.error(), ErrorKind::untrusted_certificate));
  EXPECT_EQ(transport->calls, 1);
}

TEST_F(RetryLoop, RecoversFromOneRefusal) {
  auto r = Run({Fails(Refused()), Answer(200)});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hooks.size(), 2u);
}

TEST_F(RetryLoop, ContextEndingDuringTheWaitGivesItsError) {
  clock.cancel_on_sleep = true;
  auto r = Run({Answer(503)});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "context canceled");
  EXPECT_EQ(transport->calls, 1);
  EXPECT_EQ(transport->closes, 1);
}

TEST_F(RetryLoop, EndedContextStopsAndDiscardsTheResponse) {
  ctx.Cancel();
  transport = std::make_shared<ScriptedTransport>(std::vector<Step>{Answer(200)});
  RetryClient client;
  client.inner = std::make_shared<http::Client>(transport);
  client.clock = &clock;
  // The client refuses an ended context before sending: that error is the cause.
  auto r = Do(client, *http::NewRequest(ctx, "GET", "http://example.test/page"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "GET http://example.test/page giving up after 1 attempt(s): context canceled");
  EXPECT_TRUE(Is(r.error(), ErrorKind::canceled));
}

TEST_F(RetryLoop, GiveUpTextHidesThePassword) {
  auto r = Run({Answer(500)}, "https://ann:secret@example.test/page");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "GET https://ann:xxxxx@example.test/page giving up after 5 attempt(s)");
}

TEST(RetryTransport, OuterClientWrapsTheGiveUpError) {
  FakeClock clock;
  auto network = std::make_shared<ScriptedTransport>(std::vector<Step>{Fails(Refused())});
  RetryClient retry;
  retry.inner = std::make_shared<http::Client>(network);
  retry.clock = &clock;
  http::Client shared(std::make_shared<RetryTransport>(retry));
  auto r = shared.Do(*http::NewRequest(Context::Background(), "GET", "http://example.test/"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "Get \"http://example.test/\": GET http://example.test/ giving up after 5 attempt(s): "
            "Get \"http://example.test/\": dial tcp 127.0.0.1:9: connection refused");
}

}  // namespace
}  // namespace platform::retry

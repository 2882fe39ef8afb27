/*
 * Checks EpisodeWithURL against a scripted HTTP transport installed as the default client, and
 * EpisodeWithPath against files in a temporary directory. Serve hands the transport one response
 * body per fetch and returns a trace that outlives the body, showing how much was read and whether
 * the body was closed. The transport records each request's method and URL. The tests cover
 * stopping after the head, the cache and status log lines, the status limit, errors passed on
 * unchanged, a missing client and local file errors.
 */
#include "publisher/web/source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/context.hpp"
#include "platform/http/http.hpp"
#include "platform/io.hpp"
#include "platform/log.hpp"
#include "support/episode_print.hpp"
#include "support/recording_logger.hpp"
#include "support/temp_dir.hpp"

namespace publisher::web {
namespace {

namespace http = platform::http;
using testing_support::RecordingLogger;

// What a body saw; it outlives the body, which the response owns.
struct BodyTrace {
  std::size_t size = 0;
  // The read position lives in the trace, so Body keeps no offset of its own and the trace shows
  // how far reading went.
  std::size_t read = 0;
  bool closed = false;
};

class Body final : public platform::io::ReadCloser {
 public:
  Body(std::string data, std::shared_ptr<BodyTrace> trace)
      : data_(std::move(data)), trace_(std::move(trace)) {
    trace_->size = data_.size();
  }
  platform::Result<std::size_t> Read(std::span<char> buf) override {
    // The count is capped by the bytes left, so a read at the end returns zero.
    std::size_t n = std::min(buf.size(), data_.size() - trace_->read);
    std::memcpy(buf.data(), data_.data() + trace_->read, n);
    trace_->read += n;
    return n;
  }
  // Closing only records the call; reads after it still succeed.
  void Close() override { trace_->closed = true; }

 private:
  std::string data_;
  std::shared_ptr<BodyTrace> trace_;
};

// Answers every request with one scripted response, or an error.
class FakeTransport final : public http::Transport {
 public:
  platform::Result<http::Response> RoundTrip(const http::Request& request) override {
    requests.push_back(request.method + " " + request.url);
    // Once error is set, every request fails with it, but only after the request has been
    // recorded.
    if (error) return std::unexpected(*error);
    http::Response response;
    response.status = status;
    response.headers = headers;
    // The body is moved out, so each fetch needs its own Serve; a second round trip would carry no
    // body.
    response.body = std::move(body);
    return response;
  }

  int status = 200;
  http::Headers headers;
  std::unique_ptr<platform::io::ReadCloser> body;
  std::optional<platform::Error> error;
  std::vector<std::string> requests;
};

constexpr char kPage[] = R"(<html><head><meta property="og:title" content="Pilot"></head><body>)";

class EpisodeWithURLTest : public testing::Test {
 protected:
  // Every fixture test fetches through the default client wrapping this transport; TearDown clears
  // it so no later test uses it.
  void SetUp() override { http::SetDefaultClient(std::make_shared<http::Client>(transport)); }
  void TearDown() override { http::SetDefaultClient(nullptr); }

  // Installs a body and gives the trace of what becomes of it.
  const BodyTrace& Serve(int status, std::string content) {
    auto trace = std::make_shared<BodyTrace>();
    // The response owns and destroys the body, so the trace is kept here to stay readable; the
    // returned reference lives as long as the fixture.
    traces.push_back(trace);
    transport->status = status;
    transport->body = std::make_unique<Body>(std::move(content), trace);
    return *trace;
  }

  platform::Result<nfo::EpisodeDetails> Fetch(const std::string& url = "http://example.test/pilot") {
    return EpisodeWithURL(platform::Context::Background(), url, log);
  }

  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  RecordingLogger log;
  std::vector<std::shared_ptr<BodyTrace>> traces;
};

TEST_F(EpisodeWithURLTest, ParsesTheHeadAndStopsReading) {
  // One MiB of filler follows the head. Reading less than half the body shows that parsing stopped
  // after the head, and the body was still closed.
  const BodyTrace& body = Serve(200, kPage + std::string(1 << 20, 'x') + "</body></html>");
  auto episode = Fetch();
  ASSERT_TRUE(episode) << episode.error().message;
  EXPECT_EQ(episode->Title, "Pilot");
  EXPECT_EQ(transport->requests, std::vector<std::string>{"GET http://example.test/pilot"});
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(body.closed);
  EXPECT_LT(body.read, body.size / 2);
}

TEST_F(EpisodeWithURLTest, CacheLineBeforeAnythingElse) {
  // The header is set before Serve, which changes only the status and the body.
  transport->headers.Add("x-from-cache", "1");
  const BodyTrace& body = Serve(404, "");
  EXPECT_FALSE(Fetch());
  // The cache line, which quotes the header value, is logged before the status line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"[cache] \"1\"", "[http] status: 404 / Not Found"}));
  EXPECT_TRUE(body.closed);

  // An empty first value is no cache mark, even when a later one is set.
  log.lines.clear();
  transport->headers = {};
  transport->headers.Add("X-From-Cache", "");
  transport->headers.Add("X-From-Cache", "1");
  Serve(200, kPage);
  ASSERT_TRUE(Fetch());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(EpisodeWithURLTest, RejectsStatusesFrom300) {
  struct Case {
    int status;
    const char* line;
  } cases[] = {
      {300, "[http] status: 300 / Multiple Choices"},
      {404, "[http] status: 404 / Not Found"},
      {599, "[http] status: 599 / "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    log.lines.clear();
    const BodyTrace& body = Serve(c.status, kPage);
    auto episode = Fetch();
    ASSERT_FALSE(episode);
    EXPECT_EQ(episode.error().message, "http error");
    EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    EXPECT_TRUE(body.closed);
    // A rejected status never reads the body, but still closes it.
    EXPECT_EQ(body.read, 0u);
  }
}

TEST_F(EpisodeWithURLTest, ParsesEveryStatusBelow300) {
  for (int status : {200, 203, 299}) {
    SCOPED_TRACE(status);
    Serve(status, kPage);
    auto episode = Fetch();
    ASSERT_TRUE(episode) << episode.error().message;
    EXPECT_EQ(episode->Title, "Pilot");
  }
  // No content means no head: the parser's error comes back unchanged.
  const BodyTrace& body = Serve(204, "");
  auto episode = Fetch();
  ASSERT_FALSE(episode);
  EXPECT_EQ(episode.error().message, "unexpected EOF");
  EXPECT_TRUE(body.closed);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(EpisodeWithURLTest, PassesErrorsOnUnchanged) {
  // The same request is built here to get the exact message the fetch should return for a bad URL;
  // no request reaches the transport.
  auto built = http::NewRequest(platform::Context::Background(), "GET", "not a url");
  ASSERT_FALSE(built);
  auto episode = Fetch("not a url");
  ASSERT_FALSE(episode);
  EXPECT_EQ(episode.error().message, built.error().message);
  EXPECT_TRUE(transport->requests.empty());

  transport->error = platform::MakeError("connection refused");
  episode = Fetch();
  ASSERT_FALSE(episode);
  // Transport errors come back prefixed with "Get" and the quoted URL.
  EXPECT_EQ(episode.error().message, "Get \"http://example.test/pilot\": connection refused");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(EpisodeWithURLTest, MissingResponseWithoutAClient) {
  http::SetDefaultClient(nullptr);
  auto episode = Fetch();
  ASSERT_FALSE(episode);
  EXPECT_EQ(episode.error().message, "missing response");
}

TEST(EpisodeWithPath, ReadsALocalFile) {
  testing_support::TempDir dir;
  RecordingLogger log;
  auto ctx = platform::Context::Background();

  auto episode = EpisodeWithPath(ctx, dir.Write("page.html", kPage), log);
  ASSERT_TRUE(episode) << episode.error().message;
  EXPECT_EQ(episode->Title, "Pilot");

  // A head left open fails the parse with EOF, as the empty 204 body did.
  episode = EpisodeWithPath(ctx, dir.Write("open.html", "<html><head><title>x</title><body>"), log);
  ASSERT_FALSE(episode);
  EXPECT_EQ(episode.error().message, "unexpected EOF");

  std::string missing = dir.Join("missing.html");
  episode = EpisodeWithPath(ctx, missing, log);
  ASSERT_FALSE(episode);
  // The open error names the full path, followed by the system's message.
  EXPECT_EQ(episode.error().message, "open " + missing + ": No such file or directory");
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace publisher::web

// The HTTP cache as a user sees it across runs of the built binary: a fresh
// page is read from the network once, a stale one is revalidated, and an
// emptied cache directory starts over.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const char kPage[] = "<html><head><meta property=\"og:title\" content=\"Pilot\"></head><body></body></html>";
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<episodedetails>\n"
    "  <title>Pilot</title>\n"
    "</episodedetails>\n";

// The page with its length known up front. The head parser stops at the
// head's end tag and never asks for the end of input, so the cache learns
// that the body is complete from its Content-Length (or, without one, from
// the transport).
void SetPage(httplib::Response& res) {
  res.set_content_provider(sizeof kPage - 1, "text/html",
                           [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(kPage + offset, length);
                           });
}

std::string HTTPDateNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

class CacheAcrossRuns : public testing::Test {
 protected:
  void SetUp() override {
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Runs vantile on `path` with the cache in `cache_`; gives standard output
  // without the times and checks the written document.
  std::string Run(const std::string& path) {
    RunOptions options;
    options.cwd = dir_.path();
    auto r = RunVantile({"-cache", cache_, URL(path)}, options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir_.Join("Pilot.nfo")), kDocument);
    return StripLogTimes(r.out);
  }

  std::string Lines(const std::string& path, bool cached) const {
    return "vantile: [arg] URL: \"" + URL(path) + "\"\nvantile: [http] get: " + URL(path) + "\n" +
           (cached ? "vantile: [cache] \"1\"\n" : "") +
           "vantile: [nfo] filename: \"Pilot.nfo\"\nvantile: [nfo] wrote: \"Pilot.nfo\"\n";
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  TempDir dir_;
  std::string cache_ = dir_.Join("http-cache");
  std::atomic<int> hits_ = 0;
};

TEST_F(CacheAcrossRuns, FreshPageIsFetchedOnceUntilTheCacheIsEmptied) {
  server_.Get("/fresh", [this](const httplib::Request&, httplib::Response& res) {
    ++hits_;
    res.set_header("Date", HTTPDateNow());
    res.set_header("Cache-Control", "max-age=3600");
    SetPage(res);
  });
  EXPECT_EQ(Run("/fresh"), Lines("/fresh", false));
  EXPECT_EQ(Run("/fresh"), Lines("/fresh", true));
  EXPECT_EQ(hits_, 1);

  for (const auto& entry : std::filesystem::directory_iterator(cache_)) std::filesystem::remove(entry.path());
  EXPECT_EQ(Run("/fresh"), Lines("/fresh", false));
  EXPECT_EQ(hits_, 2);
}

TEST_F(CacheAcrossRuns, PageWithoutLengthIsCachedToo) {
  // Chunked (like a decompressed answer) there is no length to go by: the
  // transport has to tell that the body ended with the head's last byte.
  server_.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
    ++hits_;
    res.set_header("Date", HTTPDateNow());
    res.set_header("Cache-Control", "max-age=3600");
    res.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write(kPage, sizeof kPage - 1);
      } else {
        sink.done();
      }
      return true;
    });
  });
  EXPECT_EQ(Run("/chunked"), Lines("/chunked", false));
  EXPECT_EQ(Run("/chunked"), Lines("/chunked", true));
  EXPECT_EQ(hits_, 1);
}

TEST_F(CacheAcrossRuns, PageWithoutFreshnessIsRevalidatedEachRun) {
  std::atomic<int> not_modified = 0;
  server_.Get("/etag", [&](const httplib::Request& req, httplib::Response& res) {
    ++hits_;
    res.set_header("Date", HTTPDateNow());
    res.set_header("ETag", "\"pilot-1\"");
    if (req.get_header_value("If-None-Match") == "\"pilot-1\"") {
      ++not_modified;
      res.status = 304;
      return;
    }
    SetPage(res);
  });
  EXPECT_EQ(Run("/etag"), Lines("/etag", false));
  EXPECT_EQ(Run("/etag"), Lines("/etag", true));
  EXPECT_EQ(Run("/etag"), Lines("/etag", true));
  EXPECT_EQ(hits_, 3);
  EXPECT_EQ(not_modified, 2);
}

}  // namespace

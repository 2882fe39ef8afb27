// The HTTP cache as a user sees it across runs of the built binary: a fresh
// page is read from the network once, a stale one is revalidated, and an
// emptied cache directory starts over.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::HTTPDateNow;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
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

class CacheAcrossRuns : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  std::string URL(const std::string& path) const { return server_.URL(path); }

  // Runs vantile on `path` with the cache in `cache_`; gives standard output
  // without the times and checks the written document.
  std::string Run(const std::string& path) {
    auto r = RunVantile({"-cache", cache_, URL(path)}, In(dir_));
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

  LoopbackServer server_;
  TempDir dir_;
  std::string cache_ = dir_.Join("http-cache");
  std::atomic<int> hits_ = 0;
};

TEST_F(CacheAcrossRuns, FreshPageIsFetchedOnceUntilTheCacheIsEmptied) {
  server_->Get("/fresh", [this](const httplib::Request&, httplib::Response& res) {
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
  server_->Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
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
  server_->Get("/etag", [&](const httplib::Request& req, httplib::Response& res) {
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

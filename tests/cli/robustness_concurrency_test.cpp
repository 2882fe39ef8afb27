// Several vantile processes at once over the same media files, HTML files
// and web pages, with one cache directory and -replace: every document ends
// up whole and equal to what a single run writes, and every cache entry is
// whole, so a later run with the server gone is answered from the cache.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::HTTPDateNow;
using testing_support::Leftovers;
using testing_support::LoopbackServer;
using testing_support::Mp4Item;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// An MP4 file with iTunes-style metadata items after the media data.
std::string Mp4(const std::vector<Mp4Item>& items) {
  return testing_support::Ftyp() + testing_support::Atom("mdat", std::string(256, 'm')) +
         testing_support::Moov(items);
}

constexpr int kEach = 12;  // media files, HTML files
constexpr int kWeb = 6;    // addresses given directly

class Concurrent : public testing::Test {
 protected:
  void SetUp() override {
    server_->Get(R"(/(ep|web)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::string n = req.matches[2];
      res.set_header("Cache-Control", "max-age=3600");
      res.set_header("Date", HTTPDateNow());
      // Only a body read to its end is stored, so the whole page fits in the
      // parser's first read.
      res.set_content(
          "<html><head><meta property=\"og:title\" content=\"Episode " + n +
              "\"><meta property=\"og:description\" content=\"Plot of " + std::string(req.matches[1]) + " " +
              n + "\"><link rel=\"canonical\" href=\"https://example.com/" + std::string(req.matches[1]) +
              "/" + n + "\">" + std::string(2048, ' ') + "</head></html>",
          "text/html");
    });
    ASSERT_TRUE(server_.Start());
  }

  std::string URL(const std::string& path) const { return server_.URL(path); }

  // The media files, HTML files and addresses of one run, written into `dir`.
  std::vector<std::string> Populate(const TempDir& dir) const {
    std::vector<std::string> args;
    for (int i = 1; i <= kEach; ++i) {
      std::string n = std::to_string(i);
      args.push_back("media/ep" + n + ".mp4");
      dir.Write(args.back(), Mp4({{"\251nam", "Tag " + n},
                                  {"\251ART", "Show"},
                                  {"\251day", "20230501"},
                                  {"\251cmt", URL("/ep/" + n)}}));
      args.push_back("pages/page" + n + ".html");
      dir.Write(args.back(), "<html><head><meta property=\"og:title\" content=\"Page " + n + "\">" +
                                 std::string(32 << 10, ' ') + "</head></html>");
    }
    for (int i = 1; i <= kWeb; ++i) args.push_back(URL("/web/" + std::to_string(i)));
    return args;
  }

  LoopbackServer server_;
};

// Every document below `dir`, by relative path.
std::map<std::string, std::string> Documents(const std::string& dir) {
  std::map<std::string, std::string> docs;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string rel = std::filesystem::relative(e.path(), dir).string();
    if (rel.starts_with(".cache") || rel.starts_with("cache")) continue;
    if (e.is_regular_file() && e.path().extension() == ".nfo") docs[rel] = ReadFile(e.path());
  }
  return docs;
}

// Checks that each cache entry file is whole: named by a SHA-256, and ending
// in the checksum line that is written last.
void ExpectWholeEntries(const std::string& cache) {
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(cache)) {
    std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(name.size(), 64u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string bytes = ReadFile(e.path());
    EXPECT_TRUE(bytes.starts_with("vantile-cache-entry 1\n"));
    ASSERT_GE(bytes.size(), 72u);
    std::string last = bytes.substr(bytes.size() - 72);
    EXPECT_TRUE(last.starts_with("sha256:") && last.ends_with("\n")) << last;
    ++entries;
  }
  EXPECT_EQ(entries, kEach + kWeb);
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions o;
  o.cwd = dir.path();
  std::vector<std::string> argv{"/usr/bin/timeout", "-s",       "KILL",   "300",  VANTILE_BINARY,
                                "-quiet",           "-replace", "-cache", "cache"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::Run(argv, o);
}

TEST_F(Concurrent, ProcessesShareFilesAndCache) {
  // What one run alone writes.
  TempDir reference;
  auto alone = RunIn(reference, Populate(reference));
  ASSERT_EQ(alone.exit_status, 0);
  ASSERT_EQ(alone.err, "");
  std::map<std::string, std::string> expected = Documents(reference.path());
  ASSERT_EQ(expected.size(), std::size_t{2 * kEach + kWeb});

  for (int processes : {2, 4}) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    TempDir dir;
    std::vector<std::string> args = Populate(dir);
    // A document that each run replaces, so readers may meet a replacement.
    dir.Write("media/ep1.nfo", "older document\n");
    std::vector<RunResult> results(processes);
    std::vector<std::thread> runs;
    for (int p = 0; p < processes; ++p) {
      std::vector<std::string> mine = args;
      // Half of them in reverse order, so that they meet in the middle too.
      if (p % 2 == 1) std::reverse(mine.begin(), mine.end());
      runs.emplace_back([&dir, &results, p, mine] { results[p] = RunIn(dir, mine); });
    }
    for (auto& t : runs) t.join();
    for (int p = 0; p < processes; ++p) {
      EXPECT_EQ(results[p].exit_status, 0) << p;
      EXPECT_EQ(StripLogTimes(results[p].err), "") << p;
    }
    EXPECT_EQ(Documents(dir.path()), expected);
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    ExpectWholeEntries(dir.Join("cache"));
  }
}

TEST_F(Concurrent, EntriesWrittenConcurrentlyServeALaterRun) {
  TempDir dir;
  std::vector<std::string> args = Populate(dir);
  std::vector<std::thread> runs;
  for (int p = 0; p < 4; ++p) runs.emplace_back([&] { RunIn(dir, args); });
  for (auto& t : runs) t.join();
  std::map<std::string, std::string> written = Documents(dir.path());
  // Without whole entries the run below would only meet retries and waits.
  ExpectWholeEntries(dir.Join("cache"));
  if (HasFailure()) return;

  // With the server gone, every page must come whole from the cache.
  server_.Stop();
  for (const auto& [path, doc] : written) std::filesystem::remove(dir.Join(path));
  RunOptions o;
  o.cwd = dir.path();
  std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "300", VANTILE_BINARY, "-cache", "cache"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testing_support::Run(argv, o);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "");
  std::string out = StripLogTimes(r.out);
  std::size_t cached = 0;
  for (std::size_t at = 0; (at = out.find("vantile: [cache] ", at)) != std::string::npos; ++at) ++cached;
  EXPECT_EQ(cached, std::size_t{kEach + kWeb}) << out;
  EXPECT_EQ(Documents(dir.path()), written);
}

}  // namespace

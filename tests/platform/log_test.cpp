#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace platform {
namespace {

TEST(LogTest, FormatLine) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_hour = 1;
  t.tm_min = 2;
  t.tm_sec = 3;
  struct Case {
    const char* prefix;
    const char* message;
    const char* want;
  } cases[] = {
      {"vantile: ", "msg", "2026/12/17 01:02:03 vantile: msg\n"},
      {"vantile: ", "msg\n", "2026/12/17 01:02:03 vantile: msg\n"},
      {"vantile: ", "two\nlines", "2026/12/17 01:02:03 vantile: two\nlines\n"},
      {"vantile: ", "", "2026/12/17 01:02:03 vantile: \n"},
      {"", "[error] x", "2026/12/17 01:02:03 [error] x\n"},
      {"", "\n", "2026/12/17 01:02:03 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(FormatLine(t, c.prefix, c.message), c.want);
  }
}

TEST(LogTest, StreamLoggerWritesWholeLines) {
  testing_support::TempDir dir;
  std::string path = dir.Join("log");
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  StreamLogger log(f, "vantile: ");
  EXPECT_TRUE(log.Enabled());
  EXPECT_FALSE(DiscardLogger().Enabled());  // callers may skip building its lines
  log.Print("one");
  log.Print("two\n");
  std::fclose(f);
  std::regex want(
      R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d vantile: one\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d vantile: two\n)");
  std::string got = testing_support::ReadFile(path);
  EXPECT_TRUE(std::regex_match(got, want)) << got;
}

// Only the messages of a log file, without the time stamps.
std::string Messages(const std::string& path) {
  return std::regex_replace(testing_support::ReadFile(path), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )"),
                            "");
}

TEST(LogTest, CaptureKeepsAThreadsLinesForLater) {
  testing_support::TempDir dir;
  std::string out_path = dir.Join("out"), err_path = dir.Join("err");
  std::FILE* out = std::fopen(out_path.c_str(), "w");
  std::FILE* err = std::fopen(err_path.c_str(), "w");
  StreamLogger info(out, "v: ");
  StreamLogger error(err, "");

  std::vector<CapturedLine> helper_lines;
  std::thread helper([&] {
    LineCapture capture;
    info.Print("helper one");
    error.Print("[error] helper");
    {
      LineCapture inner;  // the innermost capture takes the lines
      info.Print("inner");
      EXPECT_EQ(inner.Take().size(), 1u);
    }
    info.Print("helper two");
    helper_lines = capture.Take();
    EXPECT_TRUE(capture.Take().empty());
  });
  info.Print("main");  // other threads print as usual meanwhile
  helper.join();
  Replay(helper_lines);
  info.Print("after");
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(Messages(out_path), "v: main\nv: helper one\nv: helper two\nv: after\n");
  EXPECT_EQ(Messages(err_path), "[error] helper\n");
}

}  // namespace
}  // namespace platform

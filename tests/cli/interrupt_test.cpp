// A request to end the process (SIGHUP, SIGINT, SIGTERM) that arrives while
// the binary has a temporary file beside a document or in the cache: the
// file is finished or left as it was, no temporary file stays behind, and
// the process still ends by that signal, as a shell reports it (128 + signal).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/title_page.hpp"

namespace {

using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::StripLogTimes;
using testing_support::TempDir;

std::string Page(const std::string& title) { return testing_support::TitlePage(title); }
std::string Document(const std::string& title) { return testing_support::TitleDocument(title); }

TEST(Interrupt, SignalWhileATemporaryFileExists) {
  struct Case {
    int signal;
    std::string status;
  } cases[] = {{SIGINT, "130"}, {SIGTERM, "143"}, {SIGHUP, "129"}};
  // A document replaced, and one written where there was none: the two
  // take their names by different calls.
  for (bool older : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.signal) + (older ? " replacing" : " new"));
      TempDir dir;
      dir.Write("page.html", Page("Page"));
      if (older) dir.Write("page.nfo", "older document\n");
      dir.Write("next.html", Page("Next"));
      // The signal is sent from inside the binary, just before the temporary
      // file takes the name page.nfo; only the binary gets the shim.
      RunOptions o;
      o.cwd = dir.path();
      o.env["SHIM"] = VANTILE_SIGNAL_AT_RENAME;
      o.env["VANTILE_TEST_SIGNAL_AT_RENAME"] = std::to_string(c.signal);
      o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
      auto r =
          testing_support::Run({"/bin/sh", "-c", "LD_PRELOAD=\"$SHIM\" \"$0\" \"$@\"; echo \"status $?\"",
                                VANTILE_BINARY, "-replace", "page.html", "next.html"},
                               o);
      EXPECT_EQ(StripLogTimes(r.out.substr(0, r.out.rfind("status"))),
                "vantile: [arg] local html: \"page.html\"\n");
      EXPECT_EQ(r.out.substr(r.out.rfind("status")), "status " + c.status + "\n");
      // The shell may say how the process ended; the binary itself reports nothing.
      EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
      // The rename under way was completed; the next argument never started.
      EXPECT_EQ(ReadFile(dir.Join("page.nfo")), Document("Page"));
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"next.html", "page.html", "page.nfo"}));
    }
  }
}

// A signal ignored when the binary starts (nohup, `trap '' HUP`) stays
// ignored, held back or watched: the run goes on and writes every document.
TEST(Interrupt, IgnoredSignalStaysIgnored) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    dir.Write("page.html", Page("Page"));
    dir.Write("next.html", Page("Next"));
    RunOptions o;
    o.cwd = dir.path();
    o.env["SHIM"] = VANTILE_SIGNAL_AT_RENAME;
    o.env["VANTILE_TEST_SIGNAL_AT_RENAME"] = std::to_string(SIGHUP);
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    auto r = testing_support::Run(
        {"/bin/sh", "-c", "trap '' HUP; LD_PRELOAD=\"$SHIM\" \"$0\" \"$@\"; echo \"status $?\"",
         VANTILE_BINARY, "-jobs", jobs, "page.html", "next.html"},
        o);
    EXPECT_EQ(StripLogTimes(r.out),
              "vantile: [arg] local html: \"page.html\"\nvantile: [nfo] wrote: \"page.nfo\"\n"
              "vantile: [arg] local html: \"next.html\"\nvantile: [nfo] wrote: \"next.nfo\"\nstatus 0\n");
    EXPECT_EQ(ReadFile(dir.Join("page.nfo")), Document("Page"));
    EXPECT_EQ(ReadFile(dir.Join("next.nfo")), Document("Next"));
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"next.html", "next.nfo", "page.html", "page.nfo"}));
  }
}

TEST(Interrupt, SignalWhileACacheEntryIsWritten) {
  testing_support::LoopbackServer server;
  server->Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(Page("Cached"), "text/html");
  });
  ASSERT_TRUE(server.Start());
  // One after another the signal is held back until the entry is renamed
  // and then ends the run at once. With several jobs it cancels the run:
  // the argument is abandoned unshown, or, when the thread writing documents
  // sees the cancel only after concluding it (it was gathered before the
  // signal), shown and written whole.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    o.env["SHIM"] = VANTILE_SIGNAL_AT_RENAME;
    o.env["VANTILE_TEST_SIGNAL_AT_RENAME"] = std::to_string(SIGINT);
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    auto r = testing_support::Run({"/bin/sh", "-c", "LD_PRELOAD=\"$SHIM\" \"$0\" \"$@\"; echo \"status $?\"",
                                   VANTILE_BINARY, "-jobs", jobs, "-cache", "cache", server.URL("/page")},
                                  o);
    std::string fetched = "vantile: [arg] URL: \"" + server.URL("/page") +
                          "\"\nvantile: [http] get: " + server.URL("/page") + "\n";
    std::string written =
        fetched + "vantile: [nfo] filename: \"Cached.nfo\"\nvantile: [nfo] wrote: \"Cached.nfo\"\n";
    std::string out = StripLogTimes(r.out.substr(0, r.out.rfind("status")));
    if (std::string(jobs) == "1") {
      EXPECT_EQ(out, fetched);
    } else {
      EXPECT_TRUE(out.empty() || out == written) << out;
    }
    EXPECT_EQ(r.out.substr(r.out.rfind("status")), "status 130\n");
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    if (out == written) {
      EXPECT_EQ(ReadFile(dir.Join("Cached.nfo")), Document("Cached"));
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Cached.nfo", "cache"}));
    } else {
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"cache"}));
    }
    // One whole entry and nothing else in the cache.
    std::vector<std::string> entries = Names(dir.Join("cache"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size(), 64u);
    EXPECT_NE(ReadFile(dir.Join("cache/" + entries[0])).find("Cached"), std::string::npos);
  }
}

}  // namespace

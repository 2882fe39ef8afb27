// Representative runs of the built binary under valgrind's memcheck: no
// invalid access, no use of uninitialised memory, no definite or indirect
// leak, on the paths that succeed and on those that fail.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// Passed to valgrind as --error-exitcode, so a run in which memcheck reports anything exits with
// 99 rather than with the binary's own status; the binary's own statuses checked below are 0, 1
// and 2, so any finding fails the status check.
constexpr int kValgrindError = 99;

// glibc's AVX2 wmemcmp compares 32 bytes at a time within aligned blocks,
// past the end of the strings TagLib compares; this valgrind does not know it.
const char kSuppressions[] = R"({
   glibc-wmemcmp-avx2-reads-whole-blocks
   Memcheck:Addr32
   fun:__wmemcmp_avx2_movbe
}
)";

// Every test gets its own loopback server and temporary directory; the runs happen in that
// directory, where the suppression file is also written.
class Memcheck : public testing::Test {
 protected:
  // The skips come before the server starts, so a skipped test never opens a port; the routes have
  // to be registered before Start.
  void SetUp() override {
    if (testing_support::Sanitized())
      GTEST_SKIP() << "the binary is built with sanitizers, which valgrind cannot run";
    if (::access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
    // The page is marked fresh for an hour; EveryKindOfArgument asks for it twice in one run.
    server_->Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content("<html><head><meta property=\"og:title\" content=\"Web Page\"></head></html>",
                      "text/html");
    });
    // Answers with status 404 and an empty body, which gives a failing HTTP path.
    server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    ASSERT_TRUE(server_.Start());
    // supp_ keeps the path that Write returns, for the --suppressions option.
    supp_ = dir_.Write("memcheck.supp", kSuppressions);
  }
  std::string URL(const std::string& path) const { return server_.URL(path); }

  // -q leaves only errors on stderr, and only definite and indirect leaks count toward the error
  // exit code, so possible or still-reachable blocks do not fail a test; the arguments go after
  // the binary, and relative paths resolve in dir_.
  RunResult Valgrind(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    std::vector<std::string> argv{"/usr/bin/valgrind",
                                  "-q",
                                  "--error-exitcode=" + std::to_string(kValgrindError),
                                  "--leak-check=full",
                                  "--errors-for-leak-kinds=definite,indirect",
                                  "--suppressions=" + supp_,
                                  VANTILE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::Run(argv, o);
  }

  LoopbackServer server_;
  TempDir dir_;
  std::string supp_;
};

// One run covers successes and every kind of failure, so an exit status of 0 means that no failing
// argument changes the status and that memcheck found nothing on any of these paths.
TEST_F(Memcheck, EveryKindOfArgument) {
  dir_.Write("page.html", "<html><head><meta property=\"og:title\" content=\"Local\"></head></html>");
  dir_.Write("open.html", "<html><head><meta name=\"description\" content=\"never closed\">");
  // A 9 MiB attribute value (9 << 20 bytes) in a head that is otherwise short.
  dir_.Write("big.html", "<html><head><meta content=\"" + std::string(9u << 20, 'v') + "\"></head>");
  dir_.Write("episode.mp4",
             ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/media/faststart.mp4"));
  // 4 + 8 + 4 + 7 = 23 bytes, while the first box declares 0x18 = 24; splitting the literal keeps
  // the hex escape from taking the "f" that follows it.
  dir_.Write("broken.mp4", std::string("\0\0\0\x18"
                                       "ftypisom\0\0\0\0"
                                       "garbage",
                                       23));
  dir_.Write("notes.txt", "not a page");
  auto r =
      Valgrind({"-replace", "page.html", "open.html", "big.html", "episode.mp4", "broken.mp4", "gone.mp4",
                "notes.txt", URL("/page"), URL("/page"), URL("/missing"), "ftp://example.com/x"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Web-Page.nfo is named from the served title "Web Page", with the space becoming "-".
  EXPECT_EQ(ReadFile(dir_.Join("page.nfo")).empty(), false);
  EXPECT_EQ(ReadFile(dir_.Join("Web-Page.nfo")).empty(), false);
}

TEST_F(Memcheck, StartupAnswers) {
  // "maybe" is not a valid value, so the -config case is expected to end with status 1.
  dir_.Write("vantile.conf", "quiet = true\nreplace = maybe\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-version"}, 0},    {{"-help"}, 0}, {{"-legal"}, 0}, {{"-config", "vantile.conf", "page.html"}, 1},
      {{"-nosuchflag"}, 2},
  };
  // Each case is a separate valgrind run, so each startup path is checked for leaks on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto r = Valgrind(c.args);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
  }
}

}  // namespace

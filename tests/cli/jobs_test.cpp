// -jobs N end to end: the same documents and the same log, line for line, as
// one argument after another, over a list that mixes pages that answer at
// different speeds, a failing page, media files naming pages, local files and
// outputs that an earlier argument creates; and an interrupt in the middle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Leftovers;
using testing_support::LoopbackServer;
using testing_support::Mp4Item;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StripLogTimes;
using testing_support::TempDir;

std::string Mp4(const std::vector<Mp4Item>& items) {
  return testing_support::Mp4File(items, testing_support::MediaData::before_moov);
}

std::string Page(const std::string& title, const std::string& plot) {
  return "<html><head><meta property=\"og:title\" content=\"" + title +
         "\"><meta property=\"og:description\" content=\"" + plot + "\"></head><body></body></html>";
}

// Every file below `dir` but the cache, by relative path.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string rel = std::filesystem::relative(e.path(), dir).string();
    if (rel.starts_with(".cache")) continue;
    if (e.is_regular_file()) files[rel] = ReadFile(e.path());
  }
  return files;
}

class Jobs : public testing::Test {
 protected:
  void SetUp() override {
    // Later pages answer sooner, so that with several at once they are done
    // before the ones given before them.
    server_->Get(R"(/ep/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 12 - n) * 25));
      res.set_content(Page("Episode " + std::to_string(n), "Plot " + std::to_string(n)), "text/html");
    });
    server_->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(600ms);
      res.set_content(Page("Slow", "Late"), "text/html");
    });
    server_->Get(R"(/same/(\d))", [](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[1] == "1") std::this_thread::sleep_for(300ms);
      res.set_content(Page("Same Title", "Version " + std::string(req.matches[1])), "text/html");
    });
    server_->Get("/clip", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(200ms);
      res.set_content(Page("clip", "Written by the address"), "text/html");
    });
    // Past any retry: not found is final.
    server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_->Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu_);
      ++held_;
      changed_.notify_all();
      changed_.wait_for(lock, 30s, [this] { return released_; });
      res.set_content(Page("Held", "Never read"), "text/html");
    });
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    changed_.notify_all();
  }

  std::string URL(const std::string& path) const { return server_.URL(path); }

  // The files and arguments of one run, written into `dir`.
  std::vector<std::string> Populate(const TempDir& dir) const {
    dir.Write("local.html", Page("Local", "From a file"));
    dir.Write("notes.txt", "not media");
    dir.Write("kept.mp4", Mp4({{"\251nam", "Kept"}}));
    dir.Write("kept.nfo", "an older document\n");
    dir.Write("shows/a.mp4", Mp4({{"\251nam", "Tag A"}, {"\251day", "20230501"}, {"\251cmt", URL("/ep/3")}}));
    dir.Write("shows/b.mp4", Mp4({{"\251nam", "Tag B"}, {"\251cmt", URL("/missing")}}));
    // The address before it writes clip.nfo: by its turn, its output exists.
    dir.Write("clip.mp4", Mp4({{"\251nam", "Clip tag"}}));
    std::vector<std::string> args{URL("/slow"),  URL("/ep/1"),   "local.html",   URL("/missing"),
                                  "shows/a.mp4", URL("/same/1"), URL("/same/2"), "notes.txt",
                                  "kept.mp4",    URL("/clip"),   "clip.mp4",     "shows/b.mp4"};
    for (int n = 4; n <= 11; ++n) args.push_back(URL("/ep/" + std::to_string(n)));
    return args;
  }

  LoopbackServer server_;
  std::mutex mu_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

// A shell script that runs "$0" "$@" in the foreground (a background job
// would have SIGINT ignored), its process id written to $PID_FILE, and
// then prints its exit status.
constexpr const char* kRunTellingPid =
    "/bin/sh -c 'echo $$ > \"$PID_FILE\"; exec \"$0\" \"$@\"' \"$0\" \"$@\"; echo $?";

RunResult RunIn(const TempDir& dir, std::vector<std::string> args) {
  RunOptions o;
  o.cwd = dir.path();
  std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "300", VANTILE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::Run(argv, o);
}

TEST_F(Jobs, SameDocumentsAndLogAsOneAfterAnother) {
  TempDir one;
  std::vector<std::string> args = Populate(one);
  std::vector<std::string> sequential{"-jobs", "1"};
  sequential.insert(sequential.end(), args.begin(), args.end());
  RunResult want = RunIn(one, sequential);
  ASSERT_EQ(want.exit_status, 0) << want.err;
  // The list covers what it should: a skip made by an earlier argument, a
  // failure inside a media file's page, the later of two equal titles.
  std::string want_out = StripLogTimes(want.out);
  EXPECT_NE(want_out.find("[nfo] already exists: clip.nfo"), std::string::npos) << want_out;
  EXPECT_NE(StripLogTimes(want.err).find("[error] URL: \"shows/b.mp4\""), std::string::npos) << want.err;
  EXPECT_NE(ReadFile(one.Join("Same-Title.nfo")).find("Version 2"), std::string::npos);

  for (const char* jobs : {"8", "3"}) {
    SCOPED_TRACE(jobs);
    TempDir many;
    ASSERT_EQ(Populate(many), args);
    std::vector<std::string> concurrent{"-jobs", jobs};
    concurrent.insert(concurrent.end(), args.begin(), args.end());
    RunResult got = RunIn(many, concurrent);
    EXPECT_EQ(got.exit_status, 0);
    EXPECT_EQ(StripLogTimes(got.out), want_out);
    EXPECT_EQ(StripLogTimes(got.err), StripLogTimes(want.err));
    EXPECT_EQ(Files(many.path()), Files(one.path()));
    EXPECT_EQ(Leftovers(many.path()), std::vector<std::string>{});
  }
}

TEST_F(Jobs, InterruptStopsTheRunAndLeavesNoTemporaryFile) {
  struct Case {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    {
      std::lock_guard lock(mu_);
      held_ = 0;
    }
    TempDir dir;
    // The first address is done at once; the held ones are waited for when
    // the signal comes, and nothing after them may be written.
    // Two addresses for the held page: one given twice would wait for
    // the first fetch.
    std::vector<std::string> args{"-jobs",       "4",         URL("/ep/11"), URL("/hold"), URL("/hold?again"),
                                  URL("/ep/10"), URL("/ep/9")};
    std::string pid_file = dir.Join("pid");
    RunResult r;
    std::thread run([&] {
      RunOptions o;
      o.cwd = dir.path();
      o.env["PID_FILE"] = pid_file;
      std::vector<std::string> argv{"/bin/sh", "-c", kRunTellingPid, VANTILE_BINARY};
      argv.insert(argv.end(), args.begin(), args.end());
      r = testing_support::Run(argv, o);
    });
    {
      std::unique_lock lock(mu_);
      ASSERT_TRUE(changed_.wait_for(lock, 60s, [this] { return held_ == 2; }));
    }
    // Both held requests have arrived; the first document is written before
    // the signal comes.
    for (int i = 0; i < 3000 && !testing_support::Exists(dir.Join("Episode-11.nfo")); ++i)
      std::this_thread::sleep_for(10ms);
    ::kill(std::stoi(ReadFile(pid_file)), c.signal);
    run.join();

    std::string out = StripLogTimes(r.out.substr(0, r.out.rfind('\n', r.out.size() - 2) + 1));
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), std::to_string(c.status) + "\n");
    EXPECT_EQ(
        out, "vantile: [arg] URL: \"" + URL("/ep/11") + "\"\nvantile: [http] get: " + URL("/ep/11") +
                 "\nvantile: [nfo] filename: \"Episode-11.nfo\"\nvantile: [nfo] wrote: \"Episode-11.nfo\"\n");
    // The shell may say how the process ended; the binary itself reports nothing.
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    auto files = Files(dir.path());
    files.erase("pid");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "Episode-11.nfo");
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  }
}

TEST_F(Jobs, IgnoredSignalsStayIgnored) {
  // As under nohup, or as a background job of a script (whose shell ignores
  // SIGINT for it): a hang-up or Ctrl-C in the middle changes nothing.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    {
      std::lock_guard lock(mu_);
      held_ = 0;
      released_ = false;
    }
    TempDir dir;
    std::string pid_file = dir.Join("pid");
    RunResult r;
    std::thread run([&] {
      RunOptions o;
      o.cwd = dir.path();
      o.env["PID_FILE"] = pid_file;
      r = testing_support::Run({"/bin/sh", "-c", std::string("trap '' HUP INT; ") + kRunTellingPid,
                                VANTILE_BINARY, "-jobs", jobs, URL("/ep/11"), URL("/hold"), URL("/ep/10")},
                               o);
    });
    {
      std::unique_lock lock(mu_);
      ASSERT_TRUE(changed_.wait_for(lock, 60s, [this] { return held_ == 1; }));
    }
    int pid = std::stoi(ReadFile(pid_file));
    ::kill(pid, SIGHUP);
    ::kill(pid, SIGINT);
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    changed_.notify_all();
    run.join();

    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "0\n");
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    auto files = Files(dir.path());
    files.erase("pid");
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.count("Held.nfo"), 1u);
  }
}

TEST_F(Jobs, InterruptAbandonsALocalReadThatNeverEnds) {
  // A named pipe whose writer stays silent: its read never ends by itself.
  TempDir dir;
  std::string fifo = dir.Join("page.html");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string pid_file = dir.Join("pid");
  RunResult r;
  std::thread run([&] {
    RunOptions o;
    o.cwd = dir.path();
    o.env["PID_FILE"] = pid_file;
    r = testing_support::Run(
        {"/bin/sh", "-c", kRunTellingPid, VANTILE_BINARY, "-jobs", "2", "page.html", URL("/ep/11")}, o);
  });
  // Opening the writing end waits for the binary to open the reading one.
  int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  int pid = std::stoi(ReadFile(pid_file));
  ::kill(pid, SIGINT);
  // Within a second or so; a binary still reading is ended here instead.
  for (int i = 0; i < 1000 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  ::kill(pid, SIGKILL);
  run.join();
  ::close(writer);

  EXPECT_EQ(r.out, "130\n");
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
  auto files = Files(dir.path());
  files.erase("pid");
  EXPECT_EQ(files, (std::map<std::string, std::string>{}));
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

TEST_F(Jobs, InterruptAbandonsAFetchInASlowNameLookup) {
  // curl waits for a name lookup under way before it lets go of a transfer.
  TempDir dir;
  std::string started = dir.Join("lookup-started");
  std::string pid_file = dir.Join("pid");
  std::string url = "http://slow.test:" + std::to_string(server_.port()) + "/ep/1";
  RunResult r;
  std::thread run([&] {
    RunOptions o;
    o.cwd = dir.path();
    o.env["PID_FILE"] = pid_file;
    o.env["SHIM"] = VANTILE_SLOW_LOOKUP;
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    o.env["VANTILE_TEST_LOOKUP_STARTED"] = started;
    // Only the binary gets the shim.
    r = testing_support::Run(
        {"/bin/sh", "-c",
         "/bin/sh -c 'echo $$ > \"$PID_FILE\"; export LD_PRELOAD=\"$SHIM\"; exec \"$0\" \"$@\"' "
         "\"$0\" \"$@\"; echo $?",
         VANTILE_BINARY, "-jobs", "2", url},
        o);
  });
  for (int i = 0; i < 6000 && !testing_support::Exists(started); ++i) std::this_thread::sleep_for(10ms);
  int pid = std::stoi(ReadFile(pid_file));
  ::kill(pid, SIGTERM);
  // Within a second or so; a binary still waiting is ended here instead.
  for (int i = 0; i < 1000 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  ::kill(pid, SIGKILL);
  run.join();

  EXPECT_EQ(r.out, "143\n");
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
  auto files = Files(dir.path());
  files.erase("pid");
  files.erase("lookup-started");
  EXPECT_EQ(files, (std::map<std::string, std::string>{}));
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

// A media file taken away after it was gathered and before its turn (as
// another run renaming it would do) gets no document beside nothing: one
// line, and it counts as failed.
TEST(JobsGone, AMediaFileGoneAtItsTurnGetsNoDocument) {
  TempDir dir;
  LoopbackServer server;
  std::mutex mu;
  std::condition_variable asked;
  bool later_asked = false;
  bool waited_in_vain = false;
  // The first argument's page is answered only once the later media file
  // (outside the working folder, where the page's document goes, so that it
  // need not wait for it) has been read and has asked for its own page;
  // then the file goes.
  server->Get("/first", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::unique_lock lock(mu);
      waited_in_vain = !asked.wait_for(lock, 30s, [&] { return later_asked; });
    }
    std::filesystem::remove(dir.Join("shows/later.mp4"));
    res.set_content(Page("First", "One"), "text/html");
  });
  server->Get("/later", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(mu);
      later_asked = true;
    }
    asked.notify_all();
    res.set_content(Page("Later", "Two"), "text/html");
  });
  ASSERT_TRUE(server.Start());
  dir.Write("shows/later.mp4", Mp4({{"\251nam", "Later"}, {"\251cmt", server.URL("/later")}}));
  RunResult r = RunIn(dir, {"-jobs", "2", server.URL("/first"), "shows/later.mp4"});
  EXPECT_FALSE(waited_in_vain);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "[error] media: \"shows/later.mp4\": No such file or directory\n");
  auto files = Files(dir.path());
  EXPECT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.contains("First.nfo")) << r.out;
}

// Arguments that meet on one address or one document: whatever the timing,
// the address is fetched first by the earliest argument that needs it and a
// later one is answered as one after another answers it.
class JobsMeeting : public testing::Test {
 protected:
  void SetUp() override {
    // Stored pages; a later request for one is answered from the cache.
    server_->Get(R"(/kept/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.path);
      std::this_thread::sleep_for(100ms);
      res.set_header("Date", testing_support::HTTPDateNow());
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content(Page(req.matches[1], "Stored"), "text/html");
    });
    // Never stored, and different each time it is asked for.
    server_->Get(R"(/fresh/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      int n = Count(req.path);
      std::this_thread::sleep_for(100ms);
      res.set_header("Cache-Control", "no-store");
      res.set_content(Page(req.matches[1], "Request " + std::to_string(n)), "text/html");
    });
    ASSERT_TRUE(server_.Start());
  }

  int Count(const std::string& path) {
    std::lock_guard lock(mu_);
    return ++requests_[path];
  }
  std::map<std::string, int> TakeRequests() {
    std::lock_guard lock(mu_);
    return std::exchange(requests_, {});
  }
  std::string URL(const std::string& path) const { return server_.URL(path); }
  std::string Named(const std::string& title, const std::string& path) const {
    return Mp4({{"\251nam", title}, {"\251cmt", URL(path)}});
  }

  LoopbackServer server_;
  std::mutex mu_;
  std::map<std::string, int> requests_;
};

TEST_F(JobsMeeting, SameRequestsLinesAndDocumentsAsOneAfterAnother) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::map<std::string, int> requests;  // one argument after another
  } cases[] = {
      {"one address twice", {}, {URL("/kept/a"), URL("/kept/a")}, {{"/kept/a", 1}}},
      {"one address that is never stored, twice", {}, {URL("/fresh/b"), URL("/fresh/b")}, {{"/fresh/b", 2}}},
      {"a media file naming an address, then the address",
       {{"m.mp4", Named("M", "/kept/c")}},
       {"m.mp4", URL("/kept/c")},
       {{"/kept/c", 1}}},
      {"an address, then a media file naming it",
       {{"n.mp4", Named("N", "/kept/d")}},
       {URL("/kept/d"), "n.mp4"},
       {{"/kept/d", 1}}},
      {"media files naming each other's pages, then the pages",
       {{"x.mp4", Named("X", "/kept/y")}, {"y.mp4", Named("Y", "/kept/x")}},
       {"x.mp4", "y.mp4", URL("/kept/x"), URL("/kept/y")},
       {{"/kept/x", 1}, {"/kept/y", 1}}},
      // The second is skipped at its turn: it asks for nothing.
      {"one media file twice",
       {{"s.mp4", Named("S", "/fresh/e")}},
       {"s.mp4", "./s.mp4", URL("/fresh/e")},
       {{"/fresh/e", 2}}},
      {"one media file twice, replaced",
       {{"r.mp4", Named("R", "/kept/f")}},
       {"-replace", "r.mp4", "r.mp4"},
       {{"/kept/f", 1}}},
      // The page titled "clip" writes clip.nfo before the media file's turn.
      {"a page writes a media file's document first",
       {{"clip.mp4", Named("Clip", "/fresh/g")}},
       {URL("/kept/clip"), "clip.mp4", URL("/fresh/g")},
       {{"/kept/clip", 1}, {"/fresh/g", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, RunResult> results;
    std::map<std::string, std::map<std::string, std::string>> files;
    std::map<std::string, std::map<std::string, int>> requests;
    for (const char* jobs : {"1", "8"}) {
      TempDir dir;
      for (const auto& [name, content] : c.files) dir.Write(name, content);
      std::vector<std::string> args{"-jobs", jobs};
      args.insert(args.end(), c.args.begin(), c.args.end());
      results[jobs] = RunIn(dir, args);
      files[jobs] = Files(dir.path());
      requests[jobs] = TakeRequests();
    }
    EXPECT_EQ(requests["1"], c.requests) << results["1"].out << results["1"].err;
    EXPECT_EQ(results["8"].exit_status, 0);
    EXPECT_EQ(StripLogTimes(results["8"].out), StripLogTimes(results["1"].out));
    EXPECT_EQ(StripLogTimes(results["8"].err), StripLogTimes(results["1"].err));
    EXPECT_EQ(files["8"], files["1"]);
    EXPECT_EQ(requests["8"], requests["1"]);
  }
}

}  // namespace

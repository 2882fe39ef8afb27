// The cache directory as the built binary meets it on a shared machine:
// directories others may write to, entries planted in it, and the remains
// of writers that died part-way.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::HTTPDateNow;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<episodedetails>\n"
    "  <title>Pilot</title>\n"
    "</episodedetails>\n";

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

TEST(CacheDirectory, OneOthersMayWriteToIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: as made
    std::string why;
  };
  const Case cases[] = {
      {"group writable", 0770, 0, "writable by group or others (mode 0770)"},
      {"world writable", 0777, 0, "writable by group or others (mode 0777)"},
      {"sticky, as /tmp", 01777, 0, "writable by group or others (mode 1777)"},
      {"another user's", 0700, 65534,
       "owned by uid 65534, not by this user (uid " + std::to_string(::geteuid()) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("page.html", "<head><title>x</title></head>");
    const std::string cache = dir.Join("cache");
    std::filesystem::create_directory(cache);
    ASSERT_EQ(::chmod(cache.c_str(), c.mode), 0);
    if (c.owner != 0 && ::chown(cache.c_str(), c.owner, c.owner) != 0) {
      std::cout << "skipped \"" << c.name << "\": cannot give a directory to another user (not root)\n";
      continue;
    }
    auto r = RunVantile({"-cache", cache, "page.html"}, In(dir));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(StripLogTimes(r.err), "[cache] refusing cache directory " + cache + ": " + c.why + "\n");
    EXPECT_FALSE(Exists(dir.Join("page.nfo")));
  }
}

TEST(CacheDirectory, FallbackPlantedUnderTmpIsRefused) {
  // Without HOME and XDG_CACHE_HOME the name under the shared temporary
  // directory is fixed, so anyone can make it first.
  TempDir dir;
  const std::string planted = dir.Join("tmp/corvandel");
  std::filesystem::create_directories(planted);
  ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
  RunOptions o = In(dir);
  o.unset_env = {"HOME", "XDG_CACHE_HOME"};
  o.env["TMPDIR"] = dir.Join("tmp");
  auto r = RunVantile({}, o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(StripLogTimes(r.err),
            "[cache] neither $XDG_CACHE_HOME nor $HOME are defined\n"
            "[cache] refusing cache directory " +
                planted + ": writable by group or others (mode 0777)\n");

  // A link to a private directory of the user's own is fine.
  std::filesystem::remove(planted);
  std::filesystem::create_directory(dir.Join("mine"));
  ASSERT_EQ(::chmod(dir.Join("mine").c_str(), 0700), 0);
  std::filesystem::create_directory_symlink(dir.Join("mine"), planted);
  auto linked = RunVantile({}, o);
  EXPECT_EQ(linked.exit_status, 0);
}

class PlantedEntry : public testing::Test {
 protected:
  void SetUp() override {
    server_->Get("/pilot", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_header("Date", HTTPDateNow());
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content("<html><head><meta property=\"og:title\" content=\"Pilot\"></head></html>",
                      "text/html; charset=utf-8");
    });
    ASSERT_TRUE(server_.Start());
  }

  // Runs the binary on the page and checks that the document was written.
  void Fetch() {
    std::filesystem::remove(dir_.Join("Pilot.nfo"));
    auto r = RunVantile({"-quiet", "-cache", cache(), server_.URL("/pilot")}, In(dir_));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir_.Join("Pilot.nfo")), kDocument);
  }

  std::string cache() const { return dir_.Join("cache"); }

  LoopbackServer server_;
  TempDir dir_;
  std::atomic<int> hits_ = 0;
};

TEST_F(PlantedEntry, ThatIsNoPlainFileIsAMiss) {
  // The first run stores the page; its entry's name is then given to
  // something that would abort the run (all memory) or hang it if it were
  // read as an entry.
  Fetch();
  ASSERT_EQ(hits_, 1);
  Fetch();
  ASSERT_EQ(hits_, 1);  // served from the store
  auto names = Names(cache());
  ASSERT_EQ(names.size(), 1u);
  const std::string entry = cache() + "/" + names[0];
  std::filesystem::copy_file(entry, dir_.Join("aside"));

  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", entry); }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }},
      {"huge sparse file",
       [&] {
         std::FILE* f = std::fopen(entry.c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fclose(f);
         std::filesystem::resize_file(entry, std::uintmax_t{8} << 30);
       }},
      // The directory's files are the store's own: a link is not followed
      // even to a good entry.
      {"link to a good entry", [&] { std::filesystem::create_symlink(dir_.Join("aside"), entry); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(entry);
    c.plant();
    int before = hits_;
    Fetch();
    EXPECT_EQ(hits_, before + 1);  // the planted entry was passed over
    // ... and replaced by a real one.
    Fetch();
    EXPECT_EQ(hits_, before + 1);
  }
}

TEST(CacheDirectory, StaleTemporariesOfTheCacheAreRemovedAtStart) {
  TempDir dir;
  const std::string cache = dir.Join("cache");
  std::filesystem::create_directory(cache);
  ASSERT_EQ(::chmod(cache.c_str(), 0700), 0);
  const std::string hash(64, 'a');
  auto plant = [&](const std::string& name, std::chrono::minutes age) {
    std::string path = dir.Write("cache/" + name, "part of an entry");
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  };
  plant(hash + ".tmp-Ab12Cd", std::chrono::minutes(60));
  plant(hash + ".tmp-Ab12Ce", std::chrono::minutes(0));  // a writer may be at it
  plant("notes.tmp-Ab12Cd", std::chrono::minutes(60));   // not the cache's
  auto r = RunVantile({"-cache", cache}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_FALSE(Exists(cache + "/" + hash + ".tmp-Ab12Cd"));
  EXPECT_TRUE(Exists(cache + "/" + hash + ".tmp-Ab12Ce"));
  EXPECT_TRUE(Exists(cache + "/notes.tmp-Ab12Cd"));
}

}  // namespace

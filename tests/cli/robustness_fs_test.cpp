// File-system faults met by the built binary: directories it cannot write,
// a full disk, a cache that goes away mid-run, arguments that are not
// regular files. Each gives its error line, the next argument is processed,
// the run exits with status 0, no temporary file stays behind and no
// existing document changes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/title_page.hpp"
#include "support/tree.hpp"

namespace {

using testing_support::HTTPDateNow;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StripLogTimes;
using testing_support::TempDir;
using testing_support::Tree;

std::string Page(const std::string& title) { return testing_support::TitlePage(title); }
std::string Document(const std::string& title) { return testing_support::TitleDocument(title); }

const char kNextLines[] = "vantile: [arg] local html: \"next.html\"\nvantile: [nfo] wrote: \"next.nfo\"\n";

// Exit status of the setup script when this system does not let the test
// mount file systems.
constexpr int kCannotMount = 97;

// Runs the binary in `dir` with `args`; a run that hangs is killed.
RunResult Vantile(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions o;
  o.cwd = dir.path();
  std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", "120", VANTILE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::Run(argv, o);
}

// Runs the binary in a mount namespace of its own after `setup` (shell
// commands run in `dir`), then `after`; the mounts vanish with the process.
RunResult VantileWithMounts(const TempDir& dir, const std::string& setup,
                            const std::vector<std::string>& args, const std::string& after = "") {
  RunOptions o;
  o.cwd = dir.path();
  std::string script = "{ " + setup + "; } >/dev/null 2>&1 || exit " + std::to_string(kCannotMount) +
                       "; /usr/bin/timeout -s KILL 120 \"$0\" \"$@\"; s=$?; " +
                       (after.empty() ? ":" : after) + "; exit $s";
  std::vector<std::string> argv{"/usr/bin/unshare", "-m", "--propagation", "private",
                                "/bin/sh",          "-c", script,          VANTILE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::Run(argv, o);
}

bool CanMount() { return ::geteuid() == 0 && ::access("/usr/bin/unshare", X_OK) == 0; }

TEST(RobustnessFS, ReadOnlyOutputDirectory) {
  if (!CanMount())
    GTEST_SKIP() << "needs root to mount a read-only directory (permission bits do not stop root)";
  TempDir dir;
  dir.Write("ro/page.html", Page("Page"));
  dir.Write("ro/kept.html", Page("Kept"));
  dir.Write("ro/kept.nfo", "older document\n");
  dir.Write("next.html", Page("Next"));
  auto r = VantileWithMounts(dir, "mount --bind ro ro && mount -o remount,ro,bind ro",
                             {"-replace", "ro/page.html", "ro/kept.html", "next.html"});
  if (r.exit_status == kCannotMount)
    GTEST_SKIP() << "this system does not allow a mount namespace with bind mounts";
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local html: \"ro/page.html\"\n"
            "vantile: [arg] local html: \"ro/kept.html\"\n" +
                std::string(kNextLines));
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] write: \"ro/page.html\": write ro/page.nfo: Read-only file system\n"
            "[error] write: \"ro/kept.html\": write ro/kept.nfo: Read-only file system\n");
  EXPECT_EQ(ReadFile(dir.Join("ro/kept.nfo")), "older document\n");
  EXPECT_EQ(ReadFile(dir.Join("next.nfo")), Document("Next"));
  EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"next.html", "next.nfo", "ro/", "ro/kept.html",
                                                        "ro/kept.nfo", "ro/page.html"}));
}

TEST(RobustnessFS, OutputPathIsADirectory) {
  TempDir dir;
  dir.Write("page.html", Page("Page"));
  dir.Write("page.nfo/inside", "x");
  dir.Write("next.html", Page("Next"));
  auto r = Vantile(dir, {"-replace", "page.html", "next.html"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), "vantile: [arg] local html: \"page.html\"\n" + std::string(kNextLines));
  EXPECT_EQ(StripLogTimes(r.err), "[error] write: \"page.html\": write page.nfo: Is a directory\n");
  EXPECT_EQ(Tree(dir.path()),
            (std::vector<std::string>{"next.html", "next.nfo", "page.html", "page.nfo/", "page.nfo/inside"}));
}

// Only a regular file is ever replaced or created at an output path: a link
// to nothing, a pipe or a device, directly or through a link, counts as
// existing without -replace and is a write error with it. A link to a
// regular file has that file replaced and stays a link.
TEST(RobustnessFS, OutputPathIsALinkOrSpecialFile) {
  TempDir dir;
  for (std::string name : {"dangling", "fifo", "to-fifo", "to-null", "kept", "next"}) {
    dir.Write(name + ".html", Page(name));
  }
  std::filesystem::create_directory(dir.Join("elsewhere"));
  std::filesystem::create_symlink("elsewhere/made.nfo", dir.Join("dangling.nfo"));
  ASSERT_EQ(::mkfifo(dir.Join("fifo.nfo").c_str(), 0644), 0);
  std::filesystem::create_symlink("fifo.nfo", dir.Join("to-fifo.nfo"));
  std::filesystem::create_symlink("/dev/null", dir.Join("to-null.nfo"));
  dir.Write("real.nfo", "older document\n");
  std::filesystem::create_symlink("real.nfo", dir.Join("kept.nfo"));
  const std::vector<std::string> args{"dangling.html", "fifo.html", "to-fifo.html",
                                      "to-null.html",  "kept.html", "next.html"};
  const std::vector<std::string> tree{"dangling.html", "dangling.nfo", "elsewhere/",   "fifo.html",
                                      "fifo.nfo",      "kept.html",    "kept.nfo",     "next.html",
                                      "next.nfo",      "real.nfo",     "to-fifo.html", "to-fifo.nfo",
                                      "to-null.html",  "to-null.nfo"};

  auto skipped = Vantile(dir, args);
  EXPECT_EQ(skipped.exit_status, 0);
  EXPECT_EQ(StripLogTimes(skipped.out),
            "vantile: [nfo] already exists: dangling.nfo\n"
            "vantile: [nfo] already exists: fifo.nfo\n"
            "vantile: [nfo] already exists: to-fifo.nfo\n"
            "vantile: [nfo] already exists: to-null.nfo\n"
            "vantile: [nfo] already exists: kept.nfo\n"
            "vantile: [arg] local html: \"next.html\"\nvantile: [nfo] wrote: \"next.nfo\"\n");
  EXPECT_EQ(skipped.err, "");
  EXPECT_EQ(Tree(dir.path()), tree);

  std::vector<std::string> replacing{"-replace"};
  replacing.insert(replacing.end(), args.begin(), args.end());
  auto replaced = Vantile(dir, replacing);
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_EQ(StripLogTimes(replaced.err),
            "[error] write: \"dangling.html\": write dangling.nfo: symbolic link to a missing file\n"
            "[error] write: \"fifo.html\": write fifo.nfo: not a regular file\n"
            "[error] write: \"to-fifo.html\": write to-fifo.nfo: not a regular file\n"
            "[error] write: \"to-null.html\": write to-null.nfo: not a regular file\n");
  EXPECT_EQ(Tree(dir.path()), tree);
  EXPECT_EQ(ReadFile(dir.Join("real.nfo")), Document("kept"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Join("kept.nfo")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.Join("fifo.nfo")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// An entry that appears at a new document's name while the document is
// written (another program's pipe or link) is never replaced, whether the
// name is taken while it is free or, where the file system cannot rename
// without replacing, by a check and a rename. A regular file that appears
// is replaced, as an older document is.
TEST(RobustnessFS, EntryAppearsAtTheNameWhileTheDocumentIsWritten) {
  struct Case {
    std::string appears, renameat2;
  } cases[] = {
      {"fifo", ""}, {"link", ""}, {"file", ""}, {"fifo", "einval"}, {"link", "einval"}, {"file", "einval"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appears + " " + c.renameat2);
    TempDir dir;
    dir.Write("page.html", Page("Page"));
    dir.Write("next.html", Page("Next"));
    RunOptions o;
    o.cwd = dir.path();
    o.env["LD_PRELOAD"] = VANTILE_RENAME_FAULTS;
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    o.env["VANTILE_TEST_APPEAR_AT_RENAME"] = c.appears;
    if (!c.renameat2.empty()) o.env["VANTILE_TEST_RENAMEAT2"] = c.renameat2;
    auto r = testing_support::Run({VANTILE_BINARY, "-replace", "page.html", "next.html"}, o);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"next.html", "next.nfo", "page.html", "page.nfo"}));
    EXPECT_EQ(ReadFile(dir.Join("next.nfo")), Document("Next"));
    if (c.appears == "file") {
      EXPECT_EQ(StripLogTimes(r.out),
                "vantile: [arg] local html: \"page.html\"\nvantile: [nfo] wrote: \"page.nfo\"\n" +
                    std::string(kNextLines));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ReadFile(dir.Join("page.nfo")), Document("Page"));
      continue;
    }
    EXPECT_EQ(StripLogTimes(r.out), "vantile: [arg] local html: \"page.html\"\n" + std::string(kNextLines));
    EXPECT_EQ(StripLogTimes(r.err), "[error] write: \"page.html\": write page.nfo: not a regular file\n");
    if (c.appears == "fifo") {
      EXPECT_TRUE(std::filesystem::is_fifo(dir.Join("page.nfo")));
    }
    if (c.appears == "link") {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.Join("page.nfo")));
      EXPECT_EQ(std::filesystem::read_symlink(dir.Join("page.nfo")), "elsewhere.nfo");
    }
  }
}

TEST(RobustnessFS, DiskFull) {
  if (!CanMount()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  TempDir dir;
  dir.Write("page.html", Page("Page"));
  dir.Write("next.html", Page("Next"));
  // The page and its older document sit on a file system with no room left;
  // what is there afterwards is copied out before the mount goes away.
  auto r = VantileWithMounts(dir,
                             "mkdir full && mount -t tmpfs -o size=64k tmpfs full && cp page.html full/ && "
                             "printf 'older document\\n' > full/page.nfo && "
                             "{ dd if=/dev/zero of=full/filler bs=4096 || true; }",
                             {"-replace", "full/page.html", "next.html"},
                             "ls -A full > listing; cp full/page.nfo after.nfo");
  if (r.exit_status == kCannotMount) GTEST_SKIP() << "this system does not allow mounting a tmpfs";
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local html: \"full/page.html\"\n" + std::string(kNextLines));
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] write: \"full/page.html\": write full/page.nfo: No space left on device\n");
  EXPECT_EQ(ReadFile(dir.Join("listing")), "filler\npage.html\npage.nfo\n");
  EXPECT_EQ(ReadFile(dir.Join("after.nfo")), "older document\n");
  EXPECT_EQ(ReadFile(dir.Join("next.nfo")), Document("Next"));
}

TEST(RobustnessFS, NotRegularFiles) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Join("fifo.mp4").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.Join("fifo.html").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.Join("dir.mp4"));
  std::filesystem::create_directory(dir.Join("dir.html"));
  std::filesystem::create_symlink("vanished.mp4", dir.Join("dangling.mp4"));
  // Devices are refused before a byte is read: this one would never end.
  std::filesystem::create_symlink("/dev/zero", dir.Join("zero.mp4"));
  std::filesystem::create_symlink("/dev/zero", dir.Join("zero.html"));
  dir.Write("next.html", Page("Next"));
  // The kind comes from the name alone, so a file that is gone by the time
  // it is read fails at the open, like one that was never there.
  auto r = Vantile(dir, {"fifo.mp4", "fifo.html", "dir.mp4", "dir.html", "dangling.mp4", "gone.mp4",
                         "zero.mp4", "zero.html", "next.html"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"fifo.mp4\"\n"
            "vantile: [arg] local html: \"fifo.html\"\n"
            "vantile: [arg] local media: \"dir.mp4\"\n"
            "vantile: [arg] local html: \"dir.html\"\n"
            "vantile: [arg] local media: \"dangling.mp4\"\n"
            "vantile: [arg] local media: \"gone.mp4\"\n"
            "vantile: [arg] local media: \"zero.mp4\"\n"
            "vantile: [arg] local html: \"zero.html\"\n" +
                std::string(kNextLines));
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] Embedded: \"fifo.mp4\": seek fifo.mp4: Illegal seek\n"
            "[error] HTML: \"fifo.html\": unexpected EOF\n"
            "[error] Embedded: \"dir.mp4\": read dir.mp4: Is a directory\n"
            "[error] HTML: \"dir.html\": read dir.html: Is a directory\n"
            "[error] Embedded: \"dangling.mp4\": open dangling.mp4: No such file or directory\n"
            "[error] Embedded: \"gone.mp4\": open gone.mp4: No such file or directory\n"
            "[error] Embedded: \"zero.mp4\": read zero.mp4: not a regular file\n"
            "[error] HTML: \"zero.html\": read zero.html: not a regular file\n");
  // The tree lists where links lead; those to the device are no concern here.
  std::filesystem::remove(dir.Join("zero.mp4"));
  std::filesystem::remove(dir.Join("zero.html"));
  EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"dangling.mp4", "dir.html/", "dir.mp4/", "fifo.html",
                                                        "fifo.mp4", "next.html", "next.nfo"}));
}

// A loopback server whose pages can act on the file system while served.
class CacheFaults : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  std::string URL(const std::string& path) const { return server_.URL(path); }
  std::string Fetched(const std::string& path) const {
    return "vantile: [arg] URL: \"" + URL(path) + "\"\nvantile: [http] get: " + URL(path) + "\n";
  }
  std::string Wrote(const std::string& name) const {
    return "vantile: [nfo] filename: \"" + name + "\"\nvantile: [nfo] wrote: \"" + name + "\"\n";
  }
  void Serve(const std::string& path, const std::string& title, std::function<void()> before = {}) {
    server_->Get(path, [title, before](const httplib::Request&, httplib::Response& res) {
      if (before) before();
      res.set_header("Date", HTTPDateNow());
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content(Page(title), "text/html");
    });
  }

  LoopbackServer server_;
  TempDir dir_;
};

TEST_F(CacheFaults, CacheDirectoryReplacedByAFileMidRun) {
  std::string cache = dir_.Join("cache");
  // While the first page is being served, its cache directory turns into a
  // file, so no entry reaches the disk; the store still keeps what it wrote
  // in memory for the rest of the run.
  Serve("/one", "One", [cache] {
    std::filesystem::remove_all(cache);
    std::FILE* f = std::fopen(cache.c_str(), "w");
    if (f) std::fclose(f);
  });
  Serve("/two", "Two");
  dir_.Write("next.html", Page("Next"));
  auto r = Vantile(dir_, {"-cache", "cache", URL("/one"), URL("/two"), URL("/one"), "next.html"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), Fetched("/one") + Wrote("One.nfo") + Fetched("/two") + Wrote("Two.nfo") +
                                      Fetched("/one") + "vantile: [cache] \"1\"\n" + Wrote("One.nfo") +
                                      kNextLines);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir_.Join("One.nfo")), Document("One"));
  EXPECT_EQ(ReadFile(dir_.Join("Two.nfo")), Document("Two"));
  EXPECT_EQ(ReadFile(cache), "");
}

TEST_F(CacheFaults, DamagedEntriesAreMisses) {
  Serve("/one", "One");
  dir_.Write("next.html", Page("Next"));
  auto first = Vantile(dir_, {"-cache", "cache", URL("/one")});
  ASSERT_EQ(first.err, "");
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Join("cache"))) entries.push_back(e.path());
  ASSERT_EQ(entries.size(), 1u);
  std::string whole = ReadFile(entries[0]);
  std::string flipped = whole;
  flipped[flipped.size() / 2] ^= 0x20;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"one bit changed", flipped},
      {"empty", ""},
      {"another file", "<html><head></head></html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("cache/" + std::filesystem::path(entries[0]).filename().string(), c.bytes);
    // A damaged entry is fetched again and replaced by a whole one; the run
    // after that is answered from the cache.
    auto r = Vantile(dir_, {"-replace", "-cache", "cache", URL("/one"), URL("/one"), "next.html"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.out), Fetched("/one") + Wrote("One.nfo") + Fetched("/one") +
                                        "vantile: [cache] \"1\"\n" + Wrote("One.nfo") + kNextLines);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir_.Join("One.nfo")), Document("One"));
  }
}

TEST_F(CacheFaults, ReadOnlyCacheDirectory) {
  if (!CanMount())
    GTEST_SKIP() << "needs root to mount a read-only directory (permission bits do not stop root)";
  Serve("/one", "One");
  std::filesystem::create_directory(dir_.Join("cache"));
  auto r = VantileWithMounts(dir_, "mount --bind cache cache && mount -o remount,ro,bind cache",
                             {"-cache", "cache", URL("/one"), URL("/one")});
  if (r.exit_status == kCannotMount)
    GTEST_SKIP() << "this system does not allow a mount namespace with bind mounts";
  EXPECT_EQ(r.exit_status, 0);
  // Nothing reaches the disk; within the run the store answers from memory.
  EXPECT_EQ(StripLogTimes(r.out), Fetched("/one") + Wrote("One.nfo") + Fetched("/one") +
                                      "vantile: [cache] \"1\"\n" + Wrote("One.nfo"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir_.Join("One.nfo")), Document("One"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Join("cache")));
}

}  // namespace

// The binary's start-up and per-argument loop, run on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// The document a page without a title gives: the title element stays, empty, and nothing else is
// added.
const char kEmptyDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<episodedetails>\n"
    "  <title></title>\n"
    "</episodedetails>\n";

// A page whose only metadata is an og:title meta tag, which becomes the document's title.
const char kTitledPage[] =
    "<html><head><meta property=\"og:title\" content=\"Pilot\"></head><body></body></html>";

const char kTitledDocument[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<episodedetails>\n"
    "  <title>Pilot</title>\n"
    "</episodedetails>\n";

// With no arguments the run still creates its cache folder, exactly mode 0700, and prints nothing
// on either stream.
TEST(Startup, NoArgumentsCreatesCacheAndSaysNothing) {
  TempDir dir;
  auto r = RunVantile({}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  struct stat st;
  ASSERT_EQ(::stat(dir.Join(".cache/corvandel").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without $HOME and $XDG_CACHE_HOME the cache falls back to $TMPDIR; this is reported on stderr,
// but the run still exits 0.
TEST(Startup, CacheFallsBackToTmpdirWithoutHome) {
  TempDir dir;
  RunOptions o = In(dir);
  o.unset_env = {"HOME", "XDG_CACHE_HOME"};
  o.env["TMPDIR"] = dir.Join("tmp");
  auto r = RunVantile({}, o);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "[cache] neither $XDG_CACHE_HOME nor $HOME are defined\n");
  EXPECT_TRUE(Exists(dir.Join("tmp/corvandel")));
}

// A flag value that fails to parse exits with status 2 and prints the usage text, and no cache
// folder is made, so flags are checked before the cache is set up.
TEST(Startup, BadFlagValueExitsTwoBeforeTheCache) {
  TempDir dir;
  auto r = RunVantile({"-replace=yes", "page.html"}, In(dir));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  // rfind from position 0 returning 0 means stderr begins with the message, followed by the usage
  // text.
  EXPECT_EQ(r.err.rfind("invalid boolean value \"yes\" for -replace: parse error\nUsage of ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("  -replace\n    \tReplace existing .nfo files\n"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir.Join(".cache/corvandel")));
}

// If the cache cannot be made, the run stops with status 1 before any argument is handled: a path
// that is a regular file gives ENOTDIR, and an empty -cache= gives ENOENT from mkdir.
TEST(Startup, CacheThatCannotBeCreatedIsFatal) {
  TempDir dir;
  std::string file = dir.Write("cachefile", "x");
  auto r = RunVantile({"-cache", file, "page.html"}, In(dir));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(StripLogTimes(r.err), "[cache] mkdir " + file + ": Not a directory\n");
  EXPECT_EQ(r.out, "");

  auto empty = RunVantile({"-cache=", "page.html"}, In(dir));
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_EQ(StripLogTimes(empty.err), "[cache] mkdir : No such file or directory\n");
}

// An existing .nfo is reported before the argument's kind is checked, so notes.txt gets no error
// until -replace makes the run look at it as text/plain.
TEST(WriteCommand, UnknownKindsAndExistingFiles) {
  TempDir dir;
  dir.Write("notes.txt", "text");
  dir.Write("notes.nfo", "keep me");
  dir.Write("archive.d/readme", "x");
  // An uppercase HTTP scheme and an empty argument are not taken as URLs; like the extension-less
  // readme, they fail with an empty reason.
  auto r = RunVantile({"notes.txt", "archive.d/readme", "HTTP://example.com/x", ""}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), "vantile: [nfo] already exists: notes.nfo\n");
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] Unknown: \"archive.d/readme\": \n"
            "[error] Unknown: \"HTTP://example.com/x\": \n"
            "[error] Unknown: \"\": \n");
  EXPECT_EQ(ReadFile(dir.Join("notes.nfo")), "keep me");

  auto replaced = RunVantile({"-replace", "notes.txt"}, In(dir));
  EXPECT_EQ(StripLogTimes(replaced.err), "[error] Unknown: \"notes.txt\": text/plain\n");
  EXPECT_EQ(ReadFile(dir.Join("notes.nfo")), "keep me");
}

// The document is written in the input's own folder, named by its stem, with the .HTML extension
// removed regardless of case.
TEST(WriteCommand, WritesBesideTheFileAndHonoursReplace) {
  TempDir dir;
  dir.Write("sub/Episode.HTML", kTitledPage);
  auto first = RunVantile({"sub/Episode.HTML"}, In(dir));
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(StripLogTimes(first.out),
            "vantile: [arg] local html: \"sub/Episode.HTML\"\n"
            "vantile: [nfo] wrote: \"sub/Episode.nfo\"\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(ReadFile(dir.Join("sub/Episode.nfo")), kTitledDocument);

  auto again = RunVantile({"sub/Episode.HTML"}, In(dir));
  EXPECT_EQ(StripLogTimes(again.out), "vantile: [nfo] already exists: sub/Episode.nfo\n");

  // The page now has no title, and the existing document's mode is changed so the test can check
  // that replacing it keeps 0640 rather than a default mode.
  dir.Write("sub/Episode.HTML", "<head></head>");
  ASSERT_EQ(::chmod(dir.Join("sub/Episode.nfo").c_str(), 0640), 0);
  auto replaced = RunVantile({"-replace", "sub/Episode.HTML"}, In(dir));
  EXPECT_EQ(StripLogTimes(replaced.out),
            "vantile: [arg] local html: \"sub/Episode.HTML\"\n"
            "vantile: [nfo] wrote: \"sub/Episode.nfo\"\n");
  EXPECT_EQ(ReadFile(dir.Join("sub/Episode.nfo")), kEmptyDocument);
  struct stat st;
  ASSERT_EQ(::stat(dir.Join("sub/Episode.nfo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// -quiet silences only stdout: errors still reach stderr and documents are still written.
TEST(WriteCommand, QuietKeepsErrorsAndFiles) {
  TempDir dir;
  dir.Write("a.html", kTitledPage);
  auto r = RunVantile({"-quiet", "a.html", "b.txt"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(StripLogTimes(r.err), "[error] Unknown: \"b.txt\": text/plain\n");
  EXPECT_EQ(ReadFile(dir.Join("a.nfo")), kTitledDocument);
}

// Flags are read only before the first argument; a later "-replace" is handled as one more input
// of unknown kind.
TEST(WriteCommand, FlagAfterFirstArgumentIsAnArgument) {
  TempDir dir;
  dir.Write("a.html", kTitledPage);
  auto r = RunVantile({"a.html", "-replace"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local html: \"a.html\"\n"
            "vantile: [nfo] wrote: \"a.nfo\"\n");
  EXPECT_EQ(StripLogTimes(r.err), "[error] Unknown: \"-replace\": \n");
}

// A 40-byte file-size limit is smaller than the titled document, so the write fails; the next
// argument is still processed and the run exits 0.
TEST(WriteCommand, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  dir.Write("a.html", kTitledPage);
  dir.Write("a.nfo", "old");
  // A file-size limit makes the write fail even for root; the old document
  // must survive whole and no temporary file may stay behind.
  auto r = testing_support::Run(
      {"/usr/bin/prlimit", "--fsize=40", VANTILE_BINARY, "-replace", "a.html", "missing.html"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] write: \"a.html\": write a.nfo: File too large\n"
            "[error] HTML: \"missing.html\": open missing.html: No such file or directory\n");
  EXPECT_EQ(ReadFile(dir.Join("a.nfo")), "old");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // Only these three entries remain, so the failed write left no temporary file beside a.nfo.
  EXPECT_EQ(entries, 3);  // a.html, a.nfo, the cache folder
}

}  // namespace

namespace {

// The password in an address is masked as xxxxx in both the argument line and the parse error,
// even when the address does not parse.
TEST(WriteCommand, PasswordsInAddressesNeverReachTheLog) {
  TempDir dir;
  auto r = RunVantile({"http://user:secret@[bad/x"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), "vantile: [arg] URL: \"http://user:xxxxx@[bad/x\"\n");
  EXPECT_EQ(
      StripLogTimes(r.err),
      "[error] URL: \"http://user:xxxxx@[bad/x\": parse \"http://user:xxxxx@[bad/x\": invalid URL syntax at "
      "offset 23\n");
}

}  // namespace

// The common flags end to end: help, version, legal notices and the
// configuration file, through the built binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// The usage text for a run inside `dir`, whose cache default lies below it.
std::string UsageIn(const TempDir& dir) {
  // The text must match standard error byte for byte, so any new flag, changed description or
  // default needs an update here; flags are listed in alphabetical order, and the one-letter -h
  // and -v keep their tab on the flag's own line.
  return std::string("Usage of ") + VANTILE_BINARY + ":\n" +
         "  -art\n"
         "    \tPlace artwork beside the media: each file's <name>-thumb picture (from an image beside it, "
         "its "
         "cover or its thumbnail address) and, with -tvshow, each show's poster\n"
         "  -cache string\n"
         "    \tDirectory to cache http requests (default \"" +
         dir.path() +
         "/.cache/corvandel\")\n"
         "  -config string\n"
         "    \tFile path to configuration.\n"
         "  -dry-run\n"
         "    \tPrint what the run would write or rename, and change nothing on disk\n"
         "  -extended\n"
         "    \tRead more page metadata: JSON-LD, the title element, legacy charsets, relative addresses; "
         "and more media tags\n"
         "  -h\tShow this help message and exit. (shorthand)\n"
         "  -help\n"
         "    \tShow this help message and exit.\n"
         "  -jobs int\n"
         "    \tNumber of arguments to gather at once, from 1 to 64 (default 1)\n"
         "  -legal\n"
         "    \tShow legal notices and exit.\n"
         "  -quiet\n"
         "    \tQuieten non-critical output.\n"
         "  -recursive\n"
         "    \tTake each folder argument for the media files below it, in its sub-folders too\n"
         "  -rename\n"
         "    \tWith -tvshow, put the season and episode in front of media file names that media centres "
         "would not read them from, with the files named alike\n"
         "  -replace\n"
         "    \tReplace existing .nfo files\n"
         "  -sidecar\n"
         "    \tRead a media file's .info.json from its download tool; pages are then not fetched\n"
         "  -tvshow\n"
         "    \tWrite each show folder's tvshow.nfo and keep it current; hint at file names media centres "
         "cannot match\n"
         "  -v\tShow version details and exit. (shorthand)\n"
         "  -version\n"
         "    \tShow version details and exit.\n";
}

// Help and version both answer on standard error with exit status 0 and empty standard output, and
// the page arguments after them are not processed.
TEST(CommonFlags, HelpAndVersionAnswerOnStandardError) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    bool usage;  // else the version line
  };
  // The pairs settle precedence: "-h -version" and "-legal -help=true" give usage, so help
  // outranks version and legal; "--v=1 -legal" gives the version line, so version outranks legal.
  // A double dash and the "=value" form are both accepted.
  const Case cases[] = {
      {{"-h"}, true},
      {{"--help", "page.html"}, true},
      {{"-h", "-version"}, true},
      {{"-legal", "-help=true"}, true},
      {{"-version"}, false},
      {{"-v", "page.html"}, false},
      {{"--v=1", "-legal"}, false},
  };
  for (const Case& c : cases) {
    // Labels each failure with the argument list of the case that produced it.
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult r = RunVantile(c.args, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.usage ? UsageIn(dir) : "1.0.0\n");
  }
  // An answer ends the run before the cache directory is made.
  EXPECT_FALSE(Exists(dir.Join(".cache/corvandel")));
}

TEST(CommonFlags, LegalNoticesWalkTheTreeInOrder) {
  TempDir dir;
  RunResult r = RunVantile({"-legal"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  std::string headers;
  // Scans standard error one line at a time, and counts only lines that start with "# " and are
  // followed by an empty line as headers. A "# " line inside a licence text without a blank line
  // after it is not collected.
  for (std::size_t at = 0; at < r.err.size();) {
    std::size_t end = r.err.find('\n', at);
    if (end == std::string::npos) end = r.err.size();
    // When the last line has no newline, end equals the size, so the two-character compare fails
    // and that line is never taken as a header.
    if (r.err.compare(at, 2, "# ") == 0 && r.err.compare(end, 2, "\n\n") == 0) {
      // The substring keeps the trailing newline: for "# curl/LICENSE" followed by '\n', end - at
      // + 1 gives the 14 characters plus the newline.
      headers += r.err.substr(at, end - at + 1);
    }
    // After the last line, end equals the size, at becomes size + 1, and the loop ends.
    at = end + 1;
  }
  // The project's own licence comes first, then every bundled library's notice in alphabetical
  // order of its path.
  EXPECT_EQ(headers,
            "# LICENSE.txt\n"
            "# curl/LICENSE\n"
            "# fmt/LICENSE\n"
            "# glibc/LICENSE\n"
            "# libstdc++/LICENSE\n"
            "# openssl/LICENSE\n"
            "# pugixml/LICENSE\n"
            "# rapidjson/LICENSE\n"
            "# taglib/LICENSE\n"
            "# uriparser/LICENSE\n"
            "# utf8proc/LICENSE\n");
  const std::string own =
      testing_support::ReadFile(std::string(VANTILE_SOURCE_DIR) + "/legal-notices/LICENSE.txt");
  // Stops the test if the file could not be read, so the prefix check below cannot pass on an
  // empty text.
  ASSERT_FALSE(own.empty());
  // The run's output starts with the header, a blank line and the licence text, and the added
  // newline leaves a blank line before the next header.
  const std::string start = "# LICENSE.txt\n\n" + own + "\n# curl/LICENSE\n\n";
  EXPECT_EQ(r.err.substr(0, start.size()), start);
}

TEST(CommonFlags, ConfigurationFileSetsFlags) {
  TempDir dir;
  dir.Write("page.html", "<html><head><title>t</title></head></html>");
  // Comment lines and blank lines are skipped; keys are flag names without a dash, joined to their
  // value by " = ".
  dir.Write("quiet.conf", "# settings\n\nquiet = true\n");
  RunResult quiet = RunVantile({"-config", "quiet.conf", "page.html"}, In(dir));
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_TRUE(Exists(dir.Join("page.nfo")));

  // The command line wins: quiet given false there equals the default, so
  // the file still sets it; replace given true stays true.
  dir.Write("both.conf", "quiet = true\nreplace = false\n");
  // A stale document shows whether -replace took effect: without it the existing page.nfo would be
  // left as it is.
  dir.Write("page.nfo", "stale");
  RunResult mixed = RunVantile({"-config=both.conf", "-quiet=false", "-replace", "page.html"}, In(dir));
  EXPECT_EQ(mixed.exit_status, 0);
  EXPECT_EQ(mixed.out, "");
  EXPECT_EQ(mixed.err, "");
  EXPECT_NE(testing_support::ReadFile(dir.Join("page.nfo")), "stale");

  // A flag set in the file answers just like one on the command line: the version line on standard
  // error, nothing on standard output.
  dir.Write("version.conf", "version = true\n");
  RunResult version = RunVantile({"-config", "version.conf", "page.html"}, In(dir));
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.err, "1.0.0\n");
  EXPECT_EQ(version.out, "");
}

// Configuration errors end the run with status 1 and no usage text, which sets them apart from
// command-line errors (status 2, see below).
TEST(CommonFlags, ConfigurationErrorsEndTheRun) {
  TempDir dir;
  dir.Write("page.html", "<html><head><title>t</title></head></html>");
  struct Case {
    std::string file;  // "" = no file written
    std::string error;
  };
  const std::string missing = dir.Join("absent.conf");
  const Case cases[] = {
      {"quiet = true\n\n# c\nreplace\n", "missing equals: replace\n"},
      {"quiet = true # note\n", "parse error\n"},
      {"-quiet = true\n", "no such flag --quiet\n"},
      {"jobs = 0\n", "not a whole number from 1 to 64\n"},
      {"rename = true\n", "-rename needs -tvshow\n"},
      {"", "open " + missing + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Each case overwrites the same bad.conf; the empty case points at a path that was never
    // written.
    std::string path = c.file.empty() ? missing : dir.Write("bad.conf", c.file);
    RunResult r = RunVantile({"-config", path, "page.html"}, In(dir));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(StripLogTimes(r.err), c.error);
    // No document is written when the configuration fails, so every check runs before any page is
    // read.
    EXPECT_FALSE(Exists(dir.Join("page.nfo")));
  }
  // A directory is opened but cannot be read: reported, not ignored.
  RunResult r = RunVantile({"-config", dir.path(), "page.html"}, In(dir));
  // Opening a directory succeeds, so the failure only shows up at the read, and the message names
  // the read step, not the open.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(StripLogTimes(r.err), "read " + dir.path() + ": Is a directory\n");
}

TEST(CommonFlags, BadCommandLineShowsMessageAndUsage) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Values get the same range check as in the configuration file, and it fails even when a page
  // argument follows. A missing value is reported as its own kind of error, apart from a bad one.
  const Case cases[] = {
      {{"-verbose"}, "flag provided but not defined: -verbose\n"},
      {{"-config"}, "flag needs an argument: -config\n"},
      {{"-legal=maybe"}, "invalid boolean value \"maybe\" for -legal: parse error\n"},
      {{"-jobs", "0", "a.html"}, "invalid value \"0\" for flag -jobs: not a whole number from 1 to 64\n"},
      {{"-jobs=65"}, "invalid value \"65\" for flag -jobs: not a whole number from 1 to 64\n"},
      {{"-jobs=eight"}, "invalid value \"eight\" for flag -jobs: not a whole number from 1 to 64\n"},
      {{"-jobs"}, "flag needs an argument: -jobs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = RunVantile(c.args, In(dir));
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    // Every command-line error prints its message followed by the full usage text.
    EXPECT_EQ(r.err, c.message + UsageIn(dir));
  }
}

}  // namespace

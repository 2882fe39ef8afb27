/*
 * Tests FlagSet, which binds each registered flag to a caller's variable and default. Parse
 * consumes command-line arguments into those variables and leaves the unparsed rest in Args.
 * Lookup, Set and UsageText expose flags and values as text, and ParseOrExit reports a failure and
 * ends the process. Every case builds a fresh ToolFlags, because parsing changes the bound
 * variables and the set's parsed state.
 */
#include "platform/flags/flag_set.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform::flags {
namespace {

// The flags of the tool plus a shared-target pair, as start-up registers them.
struct ToolFlags {
  // The stream given here is what Output returns and where PrintUsage writes.
  FlagSet set{"vantile", stderr};
  std::string cache, config;
  bool replace = false, quiet = false, help = false;

  // Registering stores the default into the target at once, so cache holds its default path before
  // any parse. "help" and "h" are bound to the same bool.
  ToolFlags() {
    set.String(&cache, "cache", "/home/u/.cache/corvandel", "Directory to cache http requests");
    set.Bool(&replace, "replace", false, "Replace existing .nfo files");
    set.Bool(&quiet, "quiet", false, "Quieten non-critical output.");
    set.Bool(&help, "help", false, "Show this help message and exit.");
    set.Bool(&help, "h", false, "Show this help message and exit. (shorthand)");
    set.String(&config, "config", "", "File path to configuration.");
  }
};

TEST(FlagSetTest, ParsesCommandLineSyntax) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" = success
    std::vector<std::string> rest;
    std::string cache = "/home/u/.cache/corvandel";
    bool replace = false;
    bool quiet = false;
    bool help = false;
  };
  // One or two dashes mean the same. "name=value" splits at the first "=", so "/c=d" keeps the
  // later one. A string flag takes the next argument even when it begins with "-". A bool flag
  // never takes the next argument, so "false" stays positional. Parsing stops at the first
  // non-flag or a lone "-", both kept, and one "--" is consumed. On an unknown flag or bad value,
  // Args holds what follows the bad argument. On bad syntax it starts with that argument. Flags
  // set earlier keep their values.
  const Case cases[] = {
      {{}, "", {}},
      {{"-replace", "--quiet", "a.mp4"}, "", {"a.mp4"}, "/home/u/.cache/corvandel", true, true},
      {{"-cache", "/c", "x"}, "", {"x"}, "/c"},
      {{"--cache=/c=d", "x"}, "", {"x"}, "/c=d"},
      {{"-cache="}, "", {}, ""},
      {{"-cache", "-replace"}, "", {}, "-replace"},
      {{"-replace=false", "-quiet=T"}, "", {}, "/home/u/.cache/corvandel", false, true},
      {{"-replace=1", "-replace=0"}, "", {}},
      {{"-replace", "false"}, "", {"false"}, "/home/u/.cache/corvandel", true},
      {{"-h"}, "", {}, "/home/u/.cache/corvandel", false, false, true},
      {{"page.html", "-replace"}, "", {"page.html", "-replace"}},
      {{"-quiet", "-", "-replace"}, "", {"-", "-replace"}, "/home/u/.cache/corvandel", false, true},
      {{"-quiet", "--", "-replace"}, "", {"-replace"}, "/home/u/.cache/corvandel", false, true},
      {{"--", "--"}, "", {"--"}},
      {{"-x", "a"}, "flag provided but not defined: -x", {"a"}},
      {{"--nope=1"}, "flag provided but not defined: -nope", {}},
      {{"-quiet", "-cache"}, "flag needs an argument: -cache", {}, "/home/u/.cache/corvandel", false, true},
      {{"-replace=yes", "a"}, R"(invalid boolean value "yes" for -replace: parse error)", {"a"}},
      {{"-replace="}, R"(invalid boolean value "" for -replace: parse error)", {}},
      {{"---x"}, "bad flag syntax: ---x", {"---x"}},
      {{"-=x"}, "bad flag syntax: -=x", {"-=x"}},
      {{"--=x"}, "bad flag syntax: --=x", {"--=x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ToolFlags f;
    // Parsed turns true after Parse whether it succeeds or not.
    EXPECT_FALSE(f.set.Parsed());
    auto status = f.set.Parse(c.args);
    EXPECT_TRUE(f.set.Parsed());
    EXPECT_EQ(status ? "" : status.error().message, c.error);
    EXPECT_EQ(f.set.Args(), c.rest);
    EXPECT_EQ(f.cache, c.cache);
    EXPECT_EQ(f.replace, c.replace);
    EXPECT_EQ(f.quiet, c.quiet);
    EXPECT_EQ(f.help, c.help);
  }
}

TEST(FlagSetTest, SetAndLookupGiveValuesAsText) {
  ToolFlags f;
  const FlagSet::Flag* replace = f.set.Lookup("replace");
  ASSERT_NE(replace, nullptr);
  EXPECT_TRUE(replace->is_bool);
  EXPECT_EQ(replace->default_value, "false");
  EXPECT_EQ(replace->Value(), "false");
  // Lookup takes the bare name, so a leading dash matches nothing.
  EXPECT_EQ(f.set.Lookup("-replace"), nullptr);

  // Bool input accepts forms such as "True", "t", "T", "1" and "0", and Value gives them back
  // normalized as "true" or "false".
  ASSERT_TRUE(f.set.Set("replace", "True"));
  EXPECT_TRUE(f.replace);
  EXPECT_EQ(replace->Value(), "true");

  // "help" and "h" share their target, so setting one moves both.
  ASSERT_TRUE(f.set.Set("h", "t"));
  EXPECT_EQ(f.set.Lookup("help")->Value(), "true");

  ASSERT_TRUE(f.set.Set("cache", " spaced "));
  // String values are kept verbatim, blanks included, and the recorded default stays as
  // registered.
  EXPECT_EQ(f.set.Lookup("cache")->Value(), " spaced ");
  EXPECT_EQ(f.set.Lookup("cache")->default_value, "/home/u/.cache/corvandel");

  struct Case {
    std::string name, value, error;
  };
  // A bad bool value fails with just "parse error". An unknown name fails with "no such flag -"
  // plus the name as given, so "-quiet" shows as "--quiet".
  const Case failures[] = {
      {"quiet", "yes", "parse error"},           {"quiet", "", "parse error"},
      {"quiet", "true # note", "parse error"},   {"-quiet", "true", "no such flag --quiet"},
      {"verbose", "1", "no such flag -verbose"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name + "=" + c.value);
    auto status = f.set.Set(c.name, c.value);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, c.error);
  }
  // Failed Sets leave the target untouched.
  EXPECT_FALSE(f.quiet);
  // Set alone does not mark the set as parsed.
  EXPECT_FALSE(f.set.Parsed());
}

TEST(FlagSetTest, WholeNumberFlagsTakeOnlyTheirRange) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" = success
    int jobs;
  };
  // Only decimal digits with an optional "+" are accepted, within 1 to 64. A blank, a "-" sign, a
  // fraction, an empty value or a number too big for int all give the same range message. The
  // variable then keeps its default of 1.
  const Case cases[] = {
      {{}, "", 1},
      {{"-jobs", "8", "a"}, "", 8},
      {{"-jobs=64"}, "", 64},
      {{"--jobs=+3"}, "", 3},
      {{"-jobs", "0"}, R"(invalid value "0" for flag -jobs: not a whole number from 1 to 64)", 1},
      {{"-jobs=65"}, R"(invalid value "65" for flag -jobs: not a whole number from 1 to 64)", 1},
      {{"-jobs=-2"}, R"(invalid value "-2" for flag -jobs: not a whole number from 1 to 64)", 1},
      {{"-jobs=2.5"}, R"(invalid value "2.5" for flag -jobs: not a whole number from 1 to 64)", 1},
      {{"-jobs= 4"}, R"(invalid value " 4" for flag -jobs: not a whole number from 1 to 64)", 1},
      {{"-jobs="}, R"(invalid value "" for flag -jobs: not a whole number from 1 to 64)", 1},
      {{"-jobs=99999999999"},
       R"(invalid value "99999999999" for flag -jobs: not a whole number from 1 to 64)",
       1},
      {{"-jobs"}, "flag needs an argument: -jobs", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    FlagSet set("vantile", stderr);
    int jobs = 0;
    set.Int(&jobs, "jobs", 1, 1, 64, "Gather up to N arguments at once");
    auto status = set.Parse(c.args);
    EXPECT_EQ(status ? "" : status.error().message, c.error);
    EXPECT_EQ(jobs, c.jobs);
    // Value prints the stored int in decimal, so it always matches the variable.
    EXPECT_EQ(set.Lookup("jobs")->Value(), std::to_string(c.jobs));
  }
  FlagSet set("vantile", stderr);
  int jobs = 0, zero = 0;
  set.Int(&jobs, "jobs", 1, 1, 64, "Gather up to `N` arguments at once");
  set.Int(&zero, "z", 0, 0, 9, "A digit.");
  // A flag with a type word gets "  -name int" on one line and its text on the next, indented by
  // four blanks and a tab. "(default N)" is added unless the default is 0, as for "z". Backquotes
  // in the text are kept, and the type word stays "int".
  EXPECT_EQ(set.UsageText(),
            "Usage of vantile:\n"
            "  -jobs int\n"
            "    \tGather up to `N` arguments at once (default 1)\n"
            "  -z int\n"
            "    \tA digit.\n");
}

TEST(FlagSetTest, UsageListsFlagsSortedWithDefaults) {
  ToolFlags f;
  bool on = false;
  std::string quoted;
  f.set.Bool(&on, "v", true, "Short and on.");
  f.set.String(&quoted, "name", "a \"b\"\n", "First line.\nSecond line.");
  EXPECT_TRUE(on);
  // Flags are sorted by name. A one-letter name without a type word ("-h", "-v") shares its line
  // with the text after a tab. Bool flags show no type word. Each line of a multi-line text gets
  // the same indent. String defaults are quoted with escapes, and empty string or false defaults
  // are left out.
  EXPECT_EQ(f.set.UsageText(),
            "Usage of vantile:\n"
            "  -cache string\n"
            "    \tDirectory to cache http requests (default \"/home/u/.cache/corvandel\")\n"
            "  -config string\n"
            "    \tFile path to configuration.\n"
            "  -h\tShow this help message and exit. (shorthand)\n"
            "  -help\n"
            "    \tShow this help message and exit.\n"
            "  -name string\n"
            "    \tFirst line.\n"
            "    \tSecond line. (default \"a \\\"b\\\"\\n\")\n"
            "  -quiet\n"
            "    \tQuieten non-critical output.\n"
            "  -replace\n"
            "    \tReplace existing .nfo files\n"
            "  -v\tShort and on. (default true)\n");
}

TEST(FlagSetTest, PrintUsageWritesToOutput) {
  // A temporary file lets the usage output be read back.
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  FlagSet set("prog", out);
  std::string s;
  set.String(&s, "x", "", "An x.");
  EXPECT_EQ(set.Output(), out);
  set.PrintUsage();
  // PrintUsage leaves the position at the end, so rewind before reading.
  std::rewind(out);
  char buf[256] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(buf, n), "Usage of prog:\n  -x string\n    \tAn x.\n");
}

TEST(FlagSetDeathTest, ParseOrExitReportsAndExits) {
  // The "threadsafe" style runs each death test in a fresh run of the test binary rather than a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A bad value makes ParseOrExit print the error line, then the usage, and exit with code 2.
  EXPECT_EXIT(
      {
        ToolFlags f;
        f.set.ParseOrExit({"-replace=yes"});
      },
      testing::ExitedWithCode(2),
      "^invalid boolean value \"yes\" for -replace: parse error\nUsage of vantile:\n  -cache string\n");
  // Without a registered help flag, asking for help shows the usage and succeeds.
  EXPECT_EXIT(
      {
        FlagSet set("bare", stderr);
        set.ParseOrExit({"--help"});
      },
      testing::ExitedWithCode(0), "^Usage of bare:\n$");
}

TEST(FlagSetTest, CommandLineTakesProgramName) {
  // InitCommandLine names the shared set. CommandLine returns that same object on every call and
  // writes to stderr.
  InitCommandLine("/usr/bin/vantile");
  EXPECT_EQ(CommandLine().Name(), "/usr/bin/vantile");
  EXPECT_EQ(CommandLine().Output(), stderr);
  EXPECT_EQ(&CommandLine(), &CommandLine());
}

}  // namespace
}  // namespace platform::flags

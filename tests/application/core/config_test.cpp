#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "application/core/flags.hpp"
#include "support/chunked_reader.hpp"
#include "support/temp_dir.hpp"

namespace application::core {
namespace {

using testing_support::ChunkedReader;
using testing_support::TempDir;

// The tool's flags and the common flags on one set, as start-up registers them.
struct Fixture {
  platform::flags::FlagSet set{"vantile", stderr};
  std::string cache;
  bool replace = false, quiet = false;
  Flags common;

  explicit Fixture(std::string default_config = "") {
    set.String(&cache, "cache", "/d/corvandel", "Directory to cache http requests");
    set.Bool(&replace, "replace", false, "Replace existing .nfo files");
    set.Bool(&quiet, "quiet", false, "Quieten non-critical output.");
    common.Version = "1.0.0";
    common.DefaultConfigurationPath = std::move(default_config);
    EXPECT_TRUE(common.Set(set));
  }
};

// "" for success; otherwise the text, with "@<line>" appended for a ConfigError.
std::string Describe(const ConfigStatus& status) {
  if (status) return "";
  if (const auto* config = std::get_if<ConfigError>(&status.error())) {
    return config->Message + " @" + std::to_string(config->Line);
  }
  return std::get<platform::Error>(status.error()).message;
}

TEST(ApplyConfigTest, ReadsNameValueLines) {
  struct Case {
    std::string name;
    std::optional<std::vector<std::string>> command_line;  // parsed first when given
    std::string file;
    std::string error;
    std::string cache = "/d/corvandel";
    bool replace = false;
    bool quiet = false;
  };
  const std::string kDefault = "/d/corvandel";
  const Case cases[] = {
      {"empty file", {}, "", ""},
      {"blanks and comments", {}, "\n   \n\t\r\n# quiet = true\n   # replace = true\n\r\n", ""},
      {"plain pair", {}, "quiet = true\n", "", kDefault, false, true},
      {"spacing and CRLF", {}, "  replace=1\r\nquiet\t=\tT\r\n", "", kDefault, true, true},
      {"last line needs no line end", {}, "# x\nquiet = true", "", kDefault, false, true},
      {"split at the first equals", {}, "cache = a=b = c\n", "", "a=b = c"},
      {"hash later is part of the value", {}, "cache = x # not a comment", "", "x # not a comment"},
      {"quoted value keeps inner blanks", {}, "cache = \"  spaced  \"\n", "", "  spaced  "},
      {"one quote pair only", {}, "cache = \"\"x\"\"\n", "", "\"x\""},
      {"front quote alone stays", {}, "cache = \"front\n", "", "\"front"},
      {"back quote alone stays", {}, "cache = back\"\n", "", "back\""},
      {"lone quote becomes empty", {}, "cache = \"\n", "", ""},
      {"empty value", {}, "cache =\n", "", ""},
      {"single quotes and backslashes are plain", {}, "cache = 'a\\b'\n", "", "'a\\b'"},
      {"comment after value fails", {}, "quiet = true # note\n", "parse error"},
      {"bad boolean", {}, "replace = yes\n", "parse error"},
      {"missing equals counts every line",
       {},
       "\n# c\nreplace\nquiet = true\n",
       "missing equals: replace @3"},
      {"missing equals on unterminated last line", {}, "\n\n  just words  ", "missing equals: just words @3"},
      {"earlier lines stay applied",
       {},
       "quiet=true\n\n  replace  \n",
       "missing equals: replace @3",
       kDefault,
       false,
       true},
      {"name with hyphen", {}, "-quiet = true\n", "no such flag --quiet"},
      {"unknown name", {}, "verbose = 1\n", "no such flag -verbose"},
      {"empty name", {}, "= x\n", "no such flag -"},
      {"not parsed: last line wins", {}, "quiet = true\nquiet = false\n", ""},
      {"parsed: first line off the default wins", std::vector<std::string>{}, "quiet = true\nquiet = false\n",
       "", kDefault, false, true},
      {"command-line true beats file false", std::vector<std::string>{"-quiet"}, "quiet = false\n", "",
       kDefault, false, true},
      {"command-line false equals default, file wins", std::vector<std::string>{"-quiet=false"},
       "quiet = true\n", "", kDefault, false, true},
      {"command-line text beats file", std::vector<std::string>{"-cache", "/cli"},
       "cache = /file\nreplace = true\n", "", "/cli", true},
      {"command-line text equal to default, file wins", std::vector<std::string>{"-cache=/d/corvandel"},
       "cache = /file\n", "", "/file"},
      {"skipped flag is not checked", std::vector<std::string>{"-quiet"}, "quiet = junk\n", "", kDefault,
       false, true},
  };
  for (const Case& c : cases) {
    for (bool trickle : {false, true}) {
      SCOPED_TRACE(c.name + (trickle ? " (byte by byte)" : ""));
      Fixture f;
      if (c.command_line) {
        ASSERT_TRUE(f.set.Parse(*c.command_line));
      }
      platform::io::StringReader whole(c.file);
      ChunkedReader bytes(c.file, 1);
      platform::io::Reader& reader = trickle ? static_cast<platform::io::Reader&>(bytes) : whole;
      EXPECT_EQ(Describe(ApplyConfig(f.set, reader)), c.error);
      EXPECT_EQ(f.cache, c.cache);
      EXPECT_EQ(f.replace, c.replace);
      EXPECT_EQ(f.quiet, c.quiet);
    }
  }
}

TEST(ApplyConfigTest, LinesAreLimitedTo64KiB) {
  const std::string longest(65535, 'x');  // plus its line feed: exactly 64 KiB
  struct Case {
    std::string name, file, error;
  };
  const Case cases[] = {
      {"64 KiB with line end", "quiet = true\n#" + longest.substr(1) + "\n", ""},
      {"64 KiB unterminated", "quiet = true\n#" + longest, ""},
      {"one byte more", "quiet = true\n#" + longest + "\nreplace = true\n", "line too long @2"},
      {"one byte more, CRLF", "quiet = true\n#" + longest.substr(1) + "\r\n", "line too long @2"},
      {"unterminated, one byte more", "quiet = true\n\n#" + longest + "x", "line too long @3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    platform::io::StringReader reader(c.file);
    EXPECT_EQ(Describe(ApplyConfig(f.set, reader)), c.error);
    EXPECT_TRUE(f.quiet);  // the lines before stay applied
    EXPECT_FALSE(f.replace);
  }
}

TEST(ApplyConfigTest, ReadErrorIsPassedOn) {
  Fixture f;
  std::string text = "quiet = true\nreplace";
  ChunkedReader reader(text);
  reader.FailAfter(text.size(), platform::MakeError("read broken: Input/output error"));
  EXPECT_EQ(Describe(ApplyConfig(f.set, reader)), "read broken: Input/output error");
  EXPECT_TRUE(f.quiet);
  EXPECT_FALSE(f.replace);
}

TEST(ApplyConfigFileTest, OpensTheNamedFile) {
  TempDir dir;
  const std::string good = dir.Write("good.conf", "replace = true\n");
  const std::string missing = dir.Join("missing.conf");
  struct Case {
    std::string name;
    std::string default_config;
    std::vector<std::string> command_line;
    std::string error;
    bool replace = false;
  };
  const Case cases[] = {
      {"no config flag, empty default", "", {}, ""},
      {"named file", "", {"-config", good}, "", true},
      {"missing named file", "", {"-config=" + missing}, "open " + missing + ": No such file or directory"},
      {"missing default file", missing, {}, ""},
      {"missing default file named again", missing, {"-config", missing}, ""},
      {"default file present", good, {}, "", true},
      {"directory", "", {"-config", dir.path()}, "read " + dir.path() + ": Is a directory"},
      {"directory as default", dir.path(), {}, "read " + dir.path() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.default_config);
    ASSERT_TRUE(f.set.Parse(c.command_line));
    EXPECT_EQ(Describe(ApplyConfigFlag(f.set, "config")), c.error);
    EXPECT_EQ(f.replace, c.replace);
  }

  Fixture f;
  EXPECT_EQ(Describe(ApplyConfigFlag(f.set, "settings")), "missing flag: settings @0");
  EXPECT_EQ(Describe(ApplyConfigFile(f.set, missing, missing)), "");
  auto missing_error = ApplyConfigFile(f.set, missing, "");
  ASSERT_FALSE(missing_error);
  EXPECT_TRUE(platform::Is(std::get<platform::Error>(missing_error.error()), platform::ErrorKind::not_found));
}

TEST(FlagsTest, HandleReturnsConfigurationErrorsAsText) {
  TempDir dir;
  struct Case {
    std::string file, error;
  };
  const Case cases[] = {
      {"\n\nreplace\n", "missing equals: replace"},
      {"quiet = maybe\n", "parse error"},
      {"-quiet = true\n", "no such flag --quiet"},
      {"quiet = true\n", ""},  // nothing to answer: Handle returns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Fixture f;
    ASSERT_TRUE(f.set.Parse({"-config", dir.Write("vantile.conf", c.file)}));
    auto handled = f.common.Handle(f.set);
    EXPECT_EQ(handled ? "" : handled.error().message, c.error);
  }

  ConfigFailure config = ConfigError{"missing equals: x", 7};
  EXPECT_EQ(ToError(config).message, "missing equals: x");
}

TEST(FlagsTest, SetRegistersWhatTheSettingsAllow) {
  platform::flags::FlagSet bare("tool", stderr);
  Flags plain;
  plain.DefaultConfigurationPath = "/etc/tool.conf";
  plain.showHelp = true;  // overwritten by the default
  ASSERT_TRUE(plain.Set(bare));
  EXPECT_FALSE(plain.showHelp);
  EXPECT_EQ(plain.configPath, "/etc/tool.conf");
  EXPECT_EQ(bare.UsageText(),
            "Usage of tool:\n"
            "  -config string\n"
            "    \tFile path to configuration. (default \"/etc/tool.conf\")\n"
            "  -h\tShow this help message and exit. (shorthand)\n"
            "  -help\n"
            "    \tShow this help message and exit.\n");

  static const platform::files::FileEntry kNone[] = {{"LICENSE.txt", "x"}};
  platform::flags::FlagSet full("tool", stderr);
  Flags all;
  all.Version = "1.0.0";
  all.LegalNotices.emplace(kNone);
  ASSERT_TRUE(all.Set(full));
  EXPECT_EQ(full.UsageText(),
            "Usage of tool:\n"
            "  -config string\n"
            "    \tFile path to configuration.\n"
            "  -h\tShow this help message and exit. (shorthand)\n"
            "  -help\n"
            "    \tShow this help message and exit.\n"
            "  -legal\n"
            "    \tShow legal notices and exit.\n"
            "  -v\tShow version details and exit. (shorthand)\n"
            "  -version\n"
            "    \tShow version details and exit.\n");
  ASSERT_TRUE(full.Set("v", "true"));
  EXPECT_TRUE(all.showVersion);
  EXPECT_EQ(full.Lookup("version")->Value(), "true");
}

}  // namespace
}  // namespace application::core

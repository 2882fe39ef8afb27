/*
 * Checks the write command from naming to running. Extension, OutputPath, FileNameFromTitle and
 * FitFileName derive output names. LocalKind classifies a local argument, and Decide combines
 * these with injected existence and MIME lookups, whose calls are recorded to pin their order.
 * MergeGathered folds the records gathered for one media file. writeCommand runs whole argument
 * lists through WriteEffects callbacks, one at a time and with four jobs.
 */
#include "application/write_command.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/episode_print.hpp"
#include "support/mp4_builder.hpp"
#include "support/recording_logger.hpp"
#include "support/temp_dir.hpp"

namespace application {
namespace {

using testing_support::RecordingLogger;

// The extension starts at the last dot of the final component and keeps its case, so
// "dir.old/clip" has none. OutputPath swaps it for ".nfo", and "/abs/path/.hidden" becomes
// "/abs/path/.nfo".
TEST(WriteCommand, ExtensionAndOutputPath) {
  struct Case {
    std::string arg, ext, output;
  } cases[] = {
      {"Show.S01E02.MKV", ".MKV", "Show.S01E02.nfo"},
      {"clip", "", "clip.nfo"},
      {"dir.old/clip", "", "dir.old/clip.nfo"},
      {"archive.d/readme", "", "archive.d/readme.nfo"},
      {"", "", ".nfo"},
      {"Episode.HTML", ".HTML", "Episode.nfo"},
      {"/abs/path/.hidden", ".hidden", "/abs/path/.nfo"},
      {"trailing.", ".", "trailing.nfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(Extension(c.arg), c.ext);
    EXPECT_EQ(OutputPath(c.arg), c.output);
  }
}

// Known html and media extensions decide without a type, while ".xhtml" becomes html through its
// text/html type and a plain-text type gives unknown.
TEST(WriteCommand, LocalKind) {
  struct Case {
    std::string ext, type;
    Kind kind;
  } cases[] = {
      {".html", "", Kind::html},
      {".htm", "", Kind::html},
      {".xhtml", "text/html", Kind::html},
      {".mp4", "", Kind::media},
      {".mkv", "video/x-matroska", Kind::media},
      {".txt", "text/plain", Kind::unknown},
      {"", "", Kind::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext + " " + c.type);
    EXPECT_EQ(LocalKind(c.ext, c.type), c.kind);
  }
}

// Letters, digits, '_' and '-' survive; every other character, each invalid byte and a combining
// mark become '-'. For example "Episode 1: Pilot" turns ':' and ' ' into two dashes.
TEST(WriteCommand, FileNameFromTitle) {
  struct Case {
    std::string title, name;
  } cases[] = {
      {"", "untitled.nfo"},
      {"Episode 1: Pilot", "Episode-1--Pilot.nfo"},
      {"Café ½", "Café-½.nfo"},
      {"   ", "---.nfo"},
      {"a/b", "a-b.nfo"},
      {"..", "--.nfo"},
      {"snake_case-name", "snake_case-name.nfo"},
      {"bad\xff\xfe", "bad--.nfo"},
      {"e\xcc\x81", "e-.nfo"},  // a combining mark is not a letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(FileNameFromTitle(c.title), c.name);
  }
}

// Web addresses need no lookups. A local one is checked for an existing output unless replacing,
// and an existing one is skipped before any MIME lookup. The type lookup uses the lower-cased
// extension (".MP4" asks ".mp4"), and .html and .htm ask nothing.
TEST(WriteCommand, Decide) {
  // `exists` names the outputs the file system has; `types` is the MIME
  // table. `asked` records what the decision looked up, in order.
  struct Case {
    std::string arg;
    bool replace;
    std::vector<std::string> exists;
    std::map<std::string, std::string> types;
    Decision want;
    std::vector<std::string> asked;
  } cases[] = {
      {"https://example.com/a.mp4", false, {}, {}, {Kind::web, "", "", false}, {}},
      {"http://example.com/", false, {}, {}, {Kind::web, "", "", false}, {}},
      // Only the exact lower-case prefixes make a web address.
      {"HTTP://example.com/page",
       false,
       {},
       {},
       {Kind::unknown, "HTTP://example.com/page.nfo", "", false},
       {"exists HTTP://example.com/page.nfo"}},
      {"Episode.HTML", false, {}, {}, {Kind::html, "Episode.nfo", "", false}, {"exists Episode.nfo"}},
      {"page.htm", true, {}, {}, {Kind::html, "page.nfo", "", false}, {}},
      {"page.xhtml",
       false,
       {},
       {{".xhtml", "text/html"}},
       {Kind::html, "page.nfo", "text/html", false},
       {"exists page.nfo", "type .xhtml"}},
      {"clip.MP4", false, {}, {}, {Kind::media, "clip.nfo", "", false}, {"exists clip.nfo", "type .mp4"}},
      {"clip.mkv",
       false,
       {},
       {{".mkv", "video/x-matroska"}},
       {Kind::media, "clip.nfo", "video/x-matroska", false},
       {"exists clip.nfo", "type .mkv"}},
      {"notes.txt",
       false,
       {},
       {{".txt", "text/plain"}},
       {Kind::unknown, "notes.nfo", "text/plain", false},
       {"exists notes.nfo", "type .txt"}},
      // An existing output ends a local argument before the MIME tables are
      // read, whatever the kind would have been.
      {"notes.txt",
       false,
       {"notes.nfo"},
       {{".txt", "text/plain"}},
       {Kind::unknown, "notes.nfo", "", true},
       {"exists notes.nfo"}},
      {"notes.txt",
       true,
       {"notes.nfo"},
       {{".txt", "text/plain"}},
       {Kind::unknown, "notes.nfo", "text/plain", false},
       {"type .txt"}},
      {"archive.d/readme",
       false,
       {},
       {},
       {Kind::unknown, "archive.d/readme.nfo", "", false},
       {"exists archive.d/readme.nfo"}},
      {"", false, {}, {}, {Kind::unknown, ".nfo", "", false}, {"exists .nfo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg + (c.replace ? " replace" : ""));
    std::vector<std::string> asked;
    // Both lookups append to asked, so the case can check which lookups ran and in what order.
    auto exists = [&](const std::string& path) {
      asked.push_back("exists " + path);
      return std::find(c.exists.begin(), c.exists.end(), path) != c.exists.end();
    };
    auto media_type = [&](const std::string& ext) {
      asked.push_back("type " + ext);
      auto it = c.types.find(ext);
      return it == c.types.end() ? std::string() : it->second;
    };
    Decision got = Decide(c.arg, c.replace ? Existing::replace : Existing::keep, exists, media_type);
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.output, c.want.output);
    EXPECT_EQ(got.media_type, c.want.media_type);
    EXPECT_EQ(got.skip, c.want.skip);
    EXPECT_EQ(asked, c.asked);
  }
}

// Only title, plot and tags are set, the fields MergeGathered's cases compare.
nfo::EpisodeDetails Record(std::string title, std::string plot, std::vector<std::string> tags) {
  nfo::EpisodeDetails e;
  e.Title = std::move(title);
  e.Plot = std::move(plot);
  e.Tag = std::move(tags);
  return e;
}

// The last record is the base, and its empty fields are filled from earlier ones walking
// backwards; tags join from last to first. In the third case the base gives tags "c", the middle
// record gives "first plot" ahead of the tags' "tag plot", and the title comes from the first
// record.
TEST(WriteCommand, MergeGatheredOrder) {
  // Gathered as a media file's sources arrive: the embedded tags first, then
  // one record per address in its tags.
  struct Case {
    std::string name;
    std::vector<nfo::EpisodeDetails> gathered;
    nfo::EpisodeDetails want;
  } cases[] = {
      {"one record", {Record("tags", "", {"a"})}, Record("tags", "", {"a"})},
      {"the web page wins over the tags",
       {Record("tags", "tag plot", {"a"}), Record("web", "", {"b"})},
       Record("web", "tag plot", {"b", "a"})},
      {"the last address is the base, earlier ones fill before the tags",
       {Record("tags", "tag plot", {"a"}), Record("", "first plot", {"b"}), Record("", "", {"c"})},
       Record("tags", "first plot", {"c", "b", "a"})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MergeGathered(c.gathered), c.want);
  }
}

// The stem is cut so the whole name fits the byte limit, keeping the extension. For example
// "ab"+é+é+".nfo" is 2+2+2+4 = 10 bytes; at 9 or 8 the second é goes whole, leaving 8.
TEST(WriteCommand, FitFileName) {
  const std::string e = "\xc3\xa9";  // é
  struct Case {
    std::string name;
    std::size_t limit;
    std::string fitted;
  } cases[] = {
      {"short.nfo", 255, "short.nfo"},
      {"abcdef.nfo", 10, "abcdef.nfo"},
      {"abcdefg.nfo", 10, "abcdef.nfo"},
      {"ab" + e + e + ".nfo", 9, "ab" + e + ".nfo"},  // é is not cut in two
      {"ab" + e + e + ".nfo", 8, "ab" + e + ".nfo"},
      {"ab" + e + e + ".nfo", 10, "ab" + e + e + ".nfo"},
      {"bad\xff\xfe-.nfo", 9, "bad\xff\xfe.nfo"},  // stray bytes count one each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.limit));
    EXPECT_EQ(FitFileName(c.name, c.limit), c.fitted);
  }
}

TEST(WriteCommand, RunsEachArgumentThroughItsEffects) {
  testing_support::TempDir dir;
  std::string page = dir.Write("ep.html", R"(<html><head><meta property="og:title" content="Pilot"></head>)");
  std::string unwritable = dir.Write("ro.html", "<html><head></head></html>");

  // The same documents and the same count one after another and at once
  // (only stream loggers keep their lines in order under -jobs).
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    RecordingLogger info, error;
    std::map<std::string, std::string> written;
    WriteEffects effects;
    // Only old.nfo exists, so every other output is written fresh.
    effects.exists = [&](const std::string& path) { return path == dir.path() + "/old.nfo"; };
    effects.media_type = [](const std::string& ext) { return ext == ".txt" ? "text/plain" : ""; };
    effects.write_file = [&](const std::string& path, std::string_view data) -> platform::Status {
      if (path.ends_with("/ro.nfo")) return platform::Fail("write " + path + ": Read-only file system");
      written[path] = std::string(data);
      return {};
    };
    // Every folder allows 255-byte names, so no name in this run is cut.
    effects.name_max = [](const std::string&) { return std::size_t{255}; };
    effects.error = &error;

    WriteOptions options;
    options.jobs = jobs;
    RunCount count = writeCommand(platform::Context::Background(),
                                  {dir.path() + "/old.txt", dir.path() + "/notes.txt", page, unwritable},
                                  options, info, effects);

    std::string out = dir.path() + "/ep.nfo";
    if (jobs == 1) {
      EXPECT_EQ(info.lines, (std::vector<std::string>{
                                "[nfo] already exists: " + dir.path() + "/old.nfo",
                                "[arg] local html: \"" + page + "\"",
                                "[nfo] wrote: \"" + out + "\"",
                                "[arg] local html: \"" + unwritable + "\"",
                            }));
    }
    // Errors go to the error logger in argument order under both job counts, unlike the info
    // lines, which are checked only for one job.
    EXPECT_EQ(error.lines, (std::vector<std::string>{
                               "[error] Unknown: \"" + dir.path() + "/notes.txt\": text/plain",
                               "[error] write: \"" + unwritable + "\": write " + dir.path() +
                                   "/ro.nfo: Read-only file system",
                           }));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[out].find("<title>Pilot</title>"), std::string::npos);
    // The unknown kind and the failed write both count as failed.
    EXPECT_EQ(count, (RunCount{.written = 1, .existing = 1, .failed = 2}));
  }
}

// A media file is asked about at its turn, whatever its gathering found:
// one the file system no longer has gets no document and counts as failed,
// one after another and at once alike.
TEST(WriteCommand, AMediaFileGoneAtItsTurnGetsNoDocument) {
  // Gone.mp4 is a real file while gathering, but media_file fails for it at its turn: it logs a
  // media error, writes nothing and counts as failed, while there.mp4 still gets its document.
  testing_support::TempDir dir;
  std::string gone = dir.Write("gone.mp4", testing_support::Mp4File({{"\251nam", "Gone"}}));
  std::string there = dir.Write("there.mp4", testing_support::Mp4File({{"\251nam", "There"}}));
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    RecordingLogger info, error;
    std::vector<std::string> written;
    WriteEffects effects;
    effects.exists = [](const std::string&) { return false; };
    effects.media_file = [&](const std::string& path) -> platform::Status {
      if (path == gone) return platform::Fail("No such file or directory");
      return {};
    };
    effects.media_type = [](const std::string&) { return std::string("video/mp4"); };
    effects.write_file = [&](const std::string& path, std::string_view) -> platform::Status {
      written.push_back(path);
      return {};
    };
    effects.name_max = [](const std::string&) { return std::size_t{255}; };
    effects.error = &error;
    WriteOptions options;
    options.jobs = jobs;
    RunCount count = writeCommand(platform::Context::Background(), {gone, there}, options, info, effects);
    EXPECT_EQ(error.lines,
              (std::vector<std::string>{"[error] media: \"" + gone + "\": No such file or directory"}));
    EXPECT_EQ(written, (std::vector<std::string>{dir.Join("there.nfo")}));
    EXPECT_EQ(count, (RunCount{.written = 1, .existing = 0, .failed = 1}));
  }
}

}  // namespace
}  // namespace application

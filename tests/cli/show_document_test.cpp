// tvshow.nfo kept current under -tvshow: made from every episode document of
// the show, rewritten while it is vantile's own and unedited, kept (with a
// line) otherwise, and left out for a show whose episodes Kodi cannot match.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/show_mark.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::Marked;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// The declaration is the same for every document, so it is prefixed to the expected show text.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
// The line that is printed when tvshow.nfo is written; the tests count it to show that a run
// writes the show at most once.
const std::string kShowLine = "vantile: [nfo] tvshow: \"Desk/tvshow.nfo\"\n";

// A dated episode of "Night Desk" whose tags give its genre (read with
// -extended).
std::string DeskEpisode(const std::string& title, const std::string& day, const std::string& genre) {
  // "\251" is the byte 0xA9 that begins the iTunes-style title, artist, date and genre atoms; the
  // day is given as YYYYMMDD.
  return Mp4File({{"\251nam", title}, {"\251ART", "Night Desk"}, {"\251day", day}, {"\251gen", genre}});
}

// The expected document without the mark; year is the first four characters of premiered, so
// "2023-04-01" gives 2023, and the tests wrap it in Marked when vantile's own copy is expected.
std::string DeskShow(const std::string& premiered, const std::string& genre) {
  return kDeclaration + "<tvshow>\n  <title>Night Desk</title>\n  <premiered>" + premiered +
         "</premiered>\n  <year>" + premiered.substr(0, 4) + "</year>\n  <genre>" + genre +
         "</genre>\n</tvshow>\n";
}

// The flags come first and the run happens inside dir, so the paths that the tests pass are
// relative to it.
RunResult RunShow(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"-tvshow", "-extended"});
  return RunVantile(args, In(dir));
}

// Each search starts one character after the last match.
std::size_t Count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// premiered follows the earliest episode date across all the show's documents, while the genre
// stays News even though the earliest episode is tagged Talk.
TEST(ShowDocument, ALaterRunThatAddsAnEarlierEpisodeUpdatesItsOwn) {
  TempDir dir;
  dir.Write("Desk/Desk 2023-05-01.mp4", DeskEpisode("Pilot", "20230501", "News"));
  dir.Write("Desk/Desk 2023-05-02.mp4", DeskEpisode("Second", "20230502", "News"));
  RunResult first = RunShow(dir, {"Desk/Desk 2023-05-01.mp4", "Desk/Desk 2023-05-02.mp4"});
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(Count(StripLogTimes(first.out), kShowLine), 1u) << first.out;
  EXPECT_EQ(ReadFile(dir.Join("Desk/tvshow.nfo")), Marked(DeskShow("2023-05-01", "News")));

  // An earlier episode in a season folder, with another genre: the show is
  // made from all three documents, not only the one this run wrote.
  dir.Write("Desk/Season 2023/Desk 2023-04-01.mp4", DeskEpisode("Earlier", "20230401", "Talk"));
  RunResult later = RunShow(dir, {"Desk/Season 2023/Desk 2023-04-01.mp4"});
  EXPECT_EQ(later.exit_status, 0);
  EXPECT_EQ(StripLogTimes(later.out),
            "vantile: [arg] local media: \"Desk/Season 2023/Desk 2023-04-01.mp4\"\n"
            "vantile: [nfo] wrote: \"Desk/Season 2023/Desk 2023-04-01.nfo\"\n" +
                kShowLine);
  EXPECT_EQ(ReadFile(dir.Join("Desk/tvshow.nfo")), Marked(DeskShow("2023-04-01", "News")));

  // Nothing changed: nothing written, no line.
  RunResult again = RunShow(dir, {"Desk/Season 2023/Desk 2023-04-01.mp4"});
  // The episode document already exists and the show would be unchanged, so the run prints neither
  // a write line nor a show line.
  EXPECT_EQ(StripLogTimes(again.out),
            "vantile: [nfo] already exists: Desk/Season 2023/Desk 2023-04-01.nfo\n");

  // Deleted, it is made again from the documents already there.
  ASSERT_EQ(std::remove(dir.Join("Desk/tvshow.nfo").c_str()), 0);
  // The run names only the May episode, yet premiered is still 2023-04-01, because the show is
  // rebuilt from every document already in the folder.
  RunResult remade = RunShow(dir, {"Desk/Desk 2023-05-01.mp4"});
  EXPECT_EQ(StripLogTimes(remade.out),
            "vantile: [nfo] already exists: Desk/Desk 2023-05-01.nfo\n" + kShowLine);
  EXPECT_EQ(ReadFile(dir.Join("Desk/tvshow.nfo")), Marked(DeskShow("2023-04-01", "News")));
}

// In both cases the file is left byte for byte as it was, and the run's last line is the single
// "kept" line that names the values the episodes would give.
TEST(ShowDocument, OneEditedOrNotOursIsKeptWithOneLinePerRun) {
  struct Case {
    const char* name;
    std::string document;
    std::string line;
  } cases[] = {
      {"edited by hand since vantile wrote it",
       [] {
         std::string own = Marked(DeskShow("2023-05-01", "News"));
         // Both strings are 11 characters long, so only the genre changes; the resulting mismatch
         // with "News" is why the expected line reports the genre as well.
         return own.replace(own.find("<genre>News"), 11, "<genre>Late");
       }(),
       "vantile: [nfo] tvshow: kept \"Desk/tvshow.nfo\" (edited since vantile wrote it); its episodes give "
       "premiered \"2023-04-01\", genre \"News\"; delete it to have it remade\n"},
      {"written by an earlier version, without a mark", DeskShow("2023-05-01", "News"),
       "vantile: [nfo] tvshow: kept \"Desk/tvshow.nfo\" (not marked as written by vantile); its episodes "
       "give "
       "premiered \"2023-04-01\"; delete it to have it remade\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("Desk/Desk 2023-05-01.mp4", DeskEpisode("Pilot", "20230501", "News"));
    dir.Write("Desk/Desk 2023-04-01.mp4", DeskEpisode("Earlier", "20230401", "News"));
    dir.Write("Desk/Desk 2023-04-02.mp4", DeskEpisode("Next", "20230402", "News"));
    dir.Write("Desk/tvshow.nfo", c.document);
    RunResult r =
        RunShow(dir, {"Desk/Desk 2023-05-01.mp4", "Desk/Desk 2023-04-01.mp4", "Desk/Desk 2023-04-02.mp4"});
    EXPECT_EQ(r.exit_status, 0);
    std::string out = StripLogTimes(r.out);
    EXPECT_EQ(Count(out, c.line), 1u) << out;
    EXPECT_TRUE(out.ends_with(c.line)) << out;
    EXPECT_EQ(Count(out, "[nfo] tvshow:"), 1u) << out;
    EXPECT_EQ(ReadFile(dir.Join("Desk/tvshow.nfo")), c.document);
  }
}

// Neither file name carries a date, so each episode gets a hint line and neither folder gets a
// show.
TEST(ShowDocument, AShowNoEpisodeOfWhichKodiMatchesGetsNone) {
  TempDir dir;
  dir.Write("Titles/The Long Shift.mp4", Mp4File({{"\251nam", "The Long Shift"}, {"\251day", "20230501"}}));
  dir.Write("Dated/The Long Shift.mp4", Mp4File({{"\251nam", "The Long Shift"}}));
  dir.Write("Dated/Dated 2023-05-01.mp4", Mp4File({{"\251nam", "Pilot"}}));
  RunResult r = RunShow(dir, {"Titles/The Long Shift.mp4", "Dated/The Long Shift.mp4"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(Count(StripLogTimes(r.out), "[nfo] hint:"), 2u) << r.out;
  EXPECT_FALSE(Exists(dir.Join("Titles/tvshow.nfo"))) << r.out;
  EXPECT_FALSE(Exists(dir.Join("Dated/tvshow.nfo"))) << r.out;

  // One matched episode is enough.
  ASSERT_EQ(RunShow(dir, {"Dated/Dated 2023-05-01.mp4"}).exit_status, 0);
  // The title comes from the folder name "Dated"; there is no genre element because the episode
  // has no genre tag.
  EXPECT_EQ(ReadFile(dir.Join("Dated/tvshow.nfo")),
            Marked(kDeclaration + "<tvshow>\n  <title>Dated</title>\n  <premiered>2023-05-01</premiered>\n  "
                                  "<year>2023</year>\n</tvshow>\n"));

  // A document whose media file is gone is no episode a media centre lists.
  std::remove(dir.Join("Dated/Dated 2023-05-01.mp4").c_str());
  std::remove(dir.Join("Dated/tvshow.nfo").c_str());
  // Dated 2023-05-01.nfo is still on disk, but its media file is gone, so it does not count and no
  // show is made.
  ASSERT_EQ(RunShow(dir, {"-replace", "Dated/The Long Shift.mp4"}).exit_status, 0);
  EXPECT_FALSE(Exists(dir.Join("Dated/tvshow.nfo")));
}

}  // namespace

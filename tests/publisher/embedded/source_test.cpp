/*
 * Checks that EpisodeWithPath and EpisodeWithReader turn a media file's embedded tags into an
 * nfo::EpisodeDetails record, and that DayText formats dates. Most cases write an MP4 built by
 * Mp4File into a TempDir and read it through the FromPath helper with a fresh RecordingLogger.
 * They then compare the whole record, or single fields, along with the logged lines. The mapped
 * fields are the title, the show title, the recording date, an address taken from the comment, and
 * a code taken from brackets in the file name. Two further tests check that the descriptor is
 * released on success and failure, and that a large file's media data is skipped rather than read.
 */
#include "publisher/embedded/source.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "publisher/embedded/compact_date.hpp"
#include "support/counting_file.hpp"
#include "support/episode_print.hpp"
#include "support/mp4_builder.hpp"
#include "support/recording_logger.hpp"
#include "support/temp_dir.hpp"

namespace publisher::embedded {
namespace {

using testing_support::CountingFile;
using testing_support::MediaData;
using testing_support::Mp4File;
using testing_support::Mp4Item;
using testing_support::RecordingLogger;
using testing_support::TempDir;

// Years are padded to four places with the sign taking one of them, so year -44 prints as "-044"
// and year 7 as "0007". A year of five digits, such as 10000, is printed in full, not cut.
TEST(DayText, ZeroPaddedYearMonthDay) {
  using std::chrono::day;
  using std::chrono::month;
  using std::chrono::year;
  struct Case {
    std::chrono::year_month_day date;
    const char* want;
  };
  const Case cases[] = {
      {{year(2023), month(5), day(1)}, "2023-05-01"},  {{year(1999), month(12), day(31)}, "1999-12-31"},
      {{year(0), month(1), day(1)}, "0000-01-01"},     {{year(7), month(10), day(9)}, "0007-10-09"},
      {{year(9999), month(9), day(30)}, "9999-09-30"}, {{year(10000), month(1), day(2)}, "10000-01-02"},
      {{year(-44), month(3), day(15)}, "-044-03-15"},
  };
  for (const Case& c : cases) EXPECT_EQ(DayText(c.date), c.want);
}

// Only Type and Value are set and every other member stays default-constructed. Expectations built
// with Id therefore also require those members, such as Default, to be at their defaults in the
// produced record.
nfo::UniqueID Id(std::string type, std::string value) {
  nfo::UniqueID id;
  id.Type = std::move(type);
  id.Value = std::move(value);
  return id;
}

// Only Value is set, so a comparison against Show(...) also requires the produced HRef to be
// empty.
nfo::ShowTitle Show(std::string value) {
  nfo::ShowTitle show;
  show.Value = std::move(value);
  return show;
}

// Wraps EpisodeWithPath with a background context so each case needs only a path and the logger
// whose lines it inspects afterwards.
platform::Result<nfo::EpisodeDetails> FromPath(const std::string& path, RecordingLogger& log) {
  return EpisodeWithPath(platform::Context::Background(), path, log);
}

// One file exercises every mapping at once. "\251nam" fills Title, "\251ART" fills ShowTitle, and
// the eight-digit "\251day" fills Season, Year, Premiered and Aired. The comment becomes a url id
// whose scheme is lowercased while the host and path keep their case. The bracketed "ab12" becomes
// a filename id listed after the url id.
TEST(EpisodeWithPath, MapsEveryTagAndTheFileName) {
  TempDir dir;
  std::string path = dir.Write("Pilot [ab12].mp4", Mp4File({{"\251nam", "Pilot & Co"},
                                                            {"\251ART", "Night Shift"},
                                                            {"\251day", "20230501"},
                                                            {"\251cmt", "HTTPS://Example.com/Watch?v=1#t"}},
                                                           MediaData::before_moov));
  RecordingLogger log;
  auto episode = FromPath(path, log);
  // ASSERT stops the case before *episode is dereferenced on an error, and the streamed message
  // shows which error came back.
  ASSERT_TRUE(episode) << episode.error().Message();

  nfo::EpisodeDetails want;
  want.UniqueID = {Id("url", "https://Example.com/Watch?v=1#t"), Id("filename", "ab12")};
  want.Title = "Pilot & Co";
  want.ShowTitle = Show("Night Shift");
  want.Season = 2023;
  want.Premiered = "2023-05-01";
  want.Aired = "2023-05-01";
  want.Year = 2023;
  EXPECT_EQ(*episode, want);
  EXPECT_TRUE(log.lines.empty());
}

// An encoder's file: metadata after the media data, as encoders write it
// unless told to move it to the front.
TEST(EpisodeWithPath, EncodedFile) {
  RecordingLogger log;
  // The fixture directory comes from the VANTILE_MEDIA_FIXTURES macro, and the bracket in the
  // fixture's name supplies the filename id expected below.
  auto episode = FromPath(std::string(VANTILE_MEDIA_FIXTURES) + "/moov-at-end [ab12].mp4", log);
  ASSERT_TRUE(episode) << episode.error().Message();
  nfo::EpisodeDetails want;
  want.UniqueID = {Id("url", "https://example.com/watch/pilot"), Id("filename", "ab12")};
  want.Title = "Pilot";
  want.ShowTitle = Show("Night Shift");
  want.Season = 2023;
  want.Premiered = "2023-05-01";
  want.Aired = "2023-05-01";
  want.Year = 2023;
  EXPECT_EQ(*episode, want);
}

// Season takes the leading four-digit year whenever there is one, so "2023-05-01", "2023", a
// date-time and "202305011" all give 2023. Aired, Premiered and Year need exactly eight digits
// naming a real day: "20240229" passes as a leap day, while "20230231" and "20231301" give no
// date. Text too short for a year, or not starting with digits, gives Season 0.
TEST(EpisodeWithPath, RecordingDate) {
  struct Case {
    const char* name;
    std::vector<Mp4Item> items;
    int season;
    const char* date;  // Aired and Premiered; Year follows it
  };
  const Case cases[] = {
      {"eight digits", {{"\251day", "20230501"}}, 2023, "2023-05-01"},
      {"leap day", {{"\251day", "20240229"}}, 2024, "2024-02-29"},
      {"dashes", {{"\251day", "2023-05-01"}}, 2023, ""},
      {"year only", {{"\251day", "2023"}}, 2023, ""},
      {"date-time", {{"\251day", "2023-05-01T10:00:00Z"}}, 2023, ""},
      {"no such day", {{"\251day", "20230231"}}, 2023, ""},
      {"month 13", {{"\251day", "20231301"}}, 2023, ""},
      {"nine digits", {{"\251day", "202305011"}}, 2023, ""},
      {"short", {{"\251day", "202"}}, 0, ""},
      {"not a year", {{"\251day", "May 2023"}}, 0, ""},
      {"empty", {{"\251day", ""}}, 0, ""},
      {"absent", {{"\251nam", "x"}}, 0, ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLogger log;
    // Each case writes to the same name, clip.mp4, in the one TempDir, so only the tags differ
    // between reads.
    auto episode = FromPath(dir.Write("clip.mp4", Mp4File(c.items)), log);
    ASSERT_TRUE(episode) << episode.error().Message();
    EXPECT_EQ(episode->Season, c.season);
    EXPECT_EQ(episode->Aired, c.date);
    EXPECT_EQ(episode->Premiered, c.date);
    // Year must equal the season only when a date was produced; for the cases with "" the first
    // character is the terminator, so Year must be 0.
    EXPECT_EQ(episode->Year, *c.date ? c.season : 0);
    EXPECT_TRUE(log.lines.empty());
  }
}

// When both "\251ART" and "\251art" have text, "\251ART" wins whatever their order in the file. An
// empty "\251ART" falls back to "\251art". With no text from either, ShowTitle stays nullopt
// rather than holding an empty title.
TEST(EpisodeWithPath, ShowTitleFromEitherArtistAtom) {
  struct Case {
    std::vector<Mp4Item> items;
    std::optional<nfo::ShowTitle> show;
  };
  const Case cases[] = {
      {{{"\251ART", "Main"}}, Show("Main")},
      {{{"\251art", "Lower"}}, Show("Lower")},
      {{{"\251art", "Lower"}, {"\251ART", "Main"}}, Show("Main")},
      {{{"\251ART", ""}, {"\251art", "Lower"}}, Show("Lower")},
      {{{"\251ART", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  TempDir dir;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The cases have no names, so the index identifies a failing one.
    SCOPED_TRACE(i);
    RecordingLogger log;
    auto episode = FromPath(dir.Write("clip.mp4", Mp4File(cases[i].items)), log);
    ASSERT_TRUE(episode) << episode.error().Message();
    EXPECT_EQ(episode->ShowTitle, cases[i].show);
  }
}

TEST(EpisodeWithPath, CommentAddress) {
  struct Case {
    std::string comment;
    std::vector<nfo::UniqueID> ids;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"https://example.com/ep/1?a=b", {Id("url", "https://example.com/ep/1?a=b")}, {}},
      {"HTTP://Example.COM/Ep", {Id("url", "http://Example.COM/Ep")}, {}},
      {"hTtPs://[::1]:8080/x", {Id("url", "https://[::1]:8080/x")}, {}},
      {"Watch at https://example.com/", {}, {}},
      {" https://example.com/", {}, {}},
      {"ftp://example.com/", {}, {}},
      {"http:/example.com", {}, {}},
      {"", {}, {}},
      {"https://example.com/a b",
       {},
       {R"([comment] expect url: parse "https://example.com/a b": invalid character " " at offset 21)"}},
      {"https://café.example/",
       {},
       {R"([comment] expect url: parse "https://café.example/": invalid character "é" at offset 11)"}},
      {"https://example.com/%zz",
       {},
       {R"([comment] expect url: parse "https://example.com/%zz": invalid character "z" at offset 21)"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    RecordingLogger log;
    auto episode = FromPath(dir.Write("clip.mp4", Mp4File({{"\251cmt", c.comment}})), log);
    ASSERT_TRUE(episode) << episode.error().Message();
    EXPECT_EQ(episode->UniqueID, c.ids);
    EXPECT_EQ(log.lines, c.lines);
  }
}

// The code is the text between the first '[' and the next ']' within the last path component. "[a]
// [b]" gives "a", a ']' before any '[' is ignored ("]x[y]" gives "y"), and an unclosed '[' gives
// nothing. Brackets in a directory name do not count, even when the pair spans the slash. Empty
// brackets still give an id whose value is empty.
TEST(EpisodeWithPath, FileNameCode) {
  struct Case {
    const char* name;
    std::vector<nfo::UniqueID> ids;
  };
  const Case cases[] = {
      {"Pilot [ab12].mp4", {Id("filename", "ab12")}},
      {"Pilot [].mp4", {Id("filename", "")}},
      {"Pilot [ab12.mp4", {}},
      {"Pilot [a] [b].mp4", {Id("filename", "a")}},
      {"Pilot ]x[y].mp4", {Id("filename", "y")}},
      {"Pilot.mp4", {}},
      {"[dir]/Pilot.mp4", {}},
      {"[dir/Pilot].mp4", {}},
      {"[dir]/Pilot [c3].mp4", {Id("filename", "c3")}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLogger log;
    auto episode = FromPath(dir.Write(c.name, Mp4File({{"\251nam", "t"}})), log);
    ASSERT_TRUE(episode) << episode.error().Message();
    EXPECT_EQ(episode->UniqueID, c.ids);
  }
}

// Content that holds no recognisable tags gives "no tags found", and a truncated MP4 gives "mp4:
// cannot read atoms". Neither case logs or returns a record, even though the file name carries a
// bracket code.
TEST(EpisodeWithPath, FailuresGiveTheErrorAndNoRecord) {
  TempDir dir;
  std::string cut_in_tags = Mp4File({{"\251nam", "Pilot"}});
  // Dropping the last three bytes leaves the file ending part-way through an atom.
  cut_in_tags.resize(cut_in_tags.size() - 3);
  std::string cut_in_media = Mp4File({{"\251nam", "Pilot"}}, MediaData::before_moov);
  // Keeps only the ftyp bytes plus 30 more, so the atom after ftyp is truncated. The result must
  // still be an atom-read error, not "no tags found".
  cut_in_media.resize(testing_support::Ftyp().size() + 30);
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {"text [ab12].mp4", "just some text, not a video\n", "no tags found"},
      {"empty [ab12].mp4", "", "no tags found"},
      {"cut in tags [ab12].mp4", cut_in_tags, "mp4: cannot read atoms"},
      {"cut in media [ab12].mp4", cut_in_media, "mp4: cannot read atoms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLogger log;
    auto episode = FromPath(dir.Write(c.name, c.content), log);
    ASSERT_FALSE(episode);
    EXPECT_EQ(episode.error().Message(), c.error);
    EXPECT_TRUE(log.lines.empty());
  }

  RecordingLogger log;
  std::string missing = dir.Join("missing [ab12].mp4");
  auto episode = FromPath(missing, log);
  ASSERT_FALSE(episode);
  EXPECT_EQ(episode.error().Message(), "open " + missing + ": No such file or directory");
  // The error kind is checked apart from the message, so callers can tell a missing file from an
  // unreadable one by kind.
  EXPECT_TRUE(platform::Is(episode.error(), platform::ErrorKind::not_found));
}

// POSIX open returns the lowest free descriptor. If any of the six reads, three good and three
// bad, left its file open, the probe afterwards would get a higher number than the probe before.
TEST(EpisodeWithPath, ClosesTheFileOnEveryPath) {
  TempDir dir;
  std::string good = dir.Write("good.mp4", Mp4File({{"\251nam", "x"}}));
  std::string bad = dir.Write("bad.mp4", "text");
  int before = ::open("/dev/null", O_RDONLY);
  ::close(before);
  RecordingLogger log;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(FromPath(good, log));
    EXPECT_FALSE(FromPath(bad, log));
  }
  int after = ::open("/dev/null", O_RDONLY);
  ::close(after);
  EXPECT_EQ(after, before);  // the lowest free descriptor did not move
}

// The tags of a large file sit behind its media data; the reader must jump
// over the media data rather than read it.
TEST(EpisodeWithReader, SkipsTheMediaDataOfALargeFile) {
  TempDir dir;
  // A 1 GiB media payload, declared in the mdat header but never written.
  constexpr std::uint32_t kMedia = 1u << 30;
  std::string path = dir.Join("large.mp4");
  // The header is the ftyp atom followed by an mdat header that declares kMedia bytes of payload,
  // with the moov placed right after that payload.
  std::string head = testing_support::Ftyp() + testing_support::MdatHeader(kMedia);
  std::string moov = testing_support::Moov({{"\251nam", "Large"}, {"\251day", "20200102"}});
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  off_t moov_at = static_cast<off_t>(head.size()) + kMedia;  // the media data stays a hole
  ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), moov_at), static_cast<ssize_t>(moov.size()));
  ::close(fd);

  auto file = platform::io::Open(path);
  ASSERT_TRUE(file);
  // The opened file is wrapped so the bytes the reader pulls can be compared below against 1 MiB.
  // That bound is a thousandth of the media size, so passing it requires seeking past the mdat
  // instead of reading through it.
  CountingFile counting(**file);
  RecordingLogger log;
  // EpisodeWithReader takes an already open stream instead of a path, which is what lets the test
  // put CountingFile in between.
  auto episode = EpisodeWithReader(platform::Context::Background(), counting, log);
  ASSERT_TRUE(episode) << episode.error().Message();
  EXPECT_EQ(episode->Title, "Large");
  EXPECT_EQ(episode->Aired, "2020-01-02");
  EXPECT_LT(counting.bytes, 1u << 20);
}

}  // namespace
}  // namespace publisher::embedded

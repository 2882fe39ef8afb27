#include "application/episode_match.hpp"

#include <gtest/gtest.h>

#include <string>

#include "application/episode_hint.hpp"
#include "application/name_date.hpp"
#include "nfo/document.hpp"

namespace application {
namespace {

// What each media centre makes of a path, written short: Kodi "-" (not
// matched), "sample", "date 2023-05-01", "title", "s1e2" or "s1e2,3";
// Jellyfin "extra <rule>", "episode", "episode s1e2", "episode e2",
// "date 2023-05-01", "date ?" (a date expression whose date does not parse).
std::string Kodi(const KodiReading& r) {
  switch (r.kind) {
    case KodiReading::Kind::none:
      return "-";
    case KodiReading::Kind::sample:
      return "sample";
    case KodiReading::Kind::date:
      return "date " + r.date;
    case KodiReading::Kind::title:
      return "title";
    case KodiReading::Kind::numbers: {
      std::string s = "s" + std::to_string(r.season) + "e";
      for (std::size_t i = 0; i < r.episodes.size(); ++i) s += (i ? "," : "") + std::to_string(r.episodes[i]);
      return s;
    }
  }
  return "?";
}

std::string Jellyfin(const JellyfinReading& r) {
  if (r.kind == JellyfinReading::Kind::extra) return "extra " + r.extra_rule;
  if (r.by_date) return "date " + (r.date.empty() ? std::string("?") : r.date);
  std::string s = "episode";
  if (r.season || r.episode) s += " ";
  if (r.season) s += "s" + std::to_string(*r.season);
  if (r.episode) s += "e" + std::to_string(*r.episode);
  return s;
}

TEST(EpisodeMatch, WhatKodiAndJellyfinReadFromAPath) {
  struct Case {
    const char* path;
    const char* kodi;
    const char* jellyfin;
  } cases[] = {
      // Dates: Kodi reads yyyy-mm-dd and, month first, mm-dd-yyyy; Jellyfin
      // day first, and "_" and " " as separators too.
      {"/tv/Night Desk/Night Desk 2023-05-01.mp4", "date 2023-05-01", "date 2023-05-01"},
      {"/tv/Night Desk/2023-05-01 The Long Shift.mp4", "date 2023-05-01", "date 2023-05-01"},
      {"/tv/Night Desk/2023.05.01 The Long Shift.mkv", "date 2023-05-01", "date 2023-05-01"},
      {"/tv/Night Desk/2023_05_01 The Long Shift.webm", "s20e23,5,1", "date 2023-05-01"},
      {"/tv/Night Desk/01-05-2023 The Long Shift.mp4", "date 2023-01-05", "date 2023-05-01"},
      {"/tv/Night Desk/2023-05.01 Mixed.mp4", "date 2023-05-01", "date ?"},
      // An impossible date sends Kodi on to its next expression.
      {"/tv/Night Desk/2023-13-01 Report.mp4", "s20e23,13,1", "date ?"},
      // The download tool's plain date: Kodi's greedy last expression.
      {"/tv/Night Desk/20230501 The Long Shift.mp4", "s202305e1", "episode"},
      {"/tv/Night Desk/The Long Shift 20230501.mp4", "s202305e1", "episode e2023"},
      // Title-only names, and titles with episode-like text.
      {"/tv/Night Desk/The Long Shift.mp4", "-", "episode"},
      {"/tv/Night Desk/The Long Shift [aB3dE5fG7hI].mp4", "s1e5", "episode"},
      {"/tv/Night Desk/The Long Shift [xY2zW9vU8tS].mp4", "-", "episode"},
      {"/tv/Night Desk/E3 trailer.mp4", "s1e3", "extra  trailer"},
      {"/tv/Night Desk/AWE64 review.mp4", "s1e64", "episode"},
      {"/tv/Night Desk/Show.720p.x264.mkv", "-", "episode"},
      {"/tv/Night Desk/Night Desk Part 2.mp4", "s1e2", "episode e2"},
      {"/tv/Night Desk/Night Desk Part IV.mp4", "s1e4", "episode"},
      {"/tv/Night Desk/Night Desk Episode 16.mp4", "-", "episode e16"},
      {"/tv/Night Desk/Night Desk 889.mp4", "s8e89", "episode e889"},
      {"/tv/Night Desk/Pilot.special.mp4", "title", "episode"},
      // Keys.
      {"/tv/Show/Show S01E02.mkv", "s1e2", "episode s1e2"},
      {"/tv/Show/show.s01.e02.mkv", "s1e2", "episode s1e2"},
      {"/tv/Show/Show S01E02E03.mkv", "s1e2,3", "episode s1e2"},
      {"/tv/Show/Show S01E02-E03.mkv", "s1e2,3", "episode s1e2"},
      {"/tv/Show/Show S2023E50101 The Long Shift [aB3dE5fG7hI].mp4", "s2023e50101", "episode s2023e50101"},
      {"/tv/Show/Show 1x09.mkv", "s1e9", "episode s1e9"},
      {"/tv/Show/Show.ep04.mkv", "s1e4", "episode e4"},
      {"/tv/Show/Show Season 2 Episode 3.mkv", "-", "episode s2e3"},
      {"/tv/Show/[Group] Show - 07 [1080p].mkv", "-", "episode e7"},
      {"/tv/Show/Special (1920x1080).mkv", "s1920e1080", "episode"},
      // Folders: Kodi's date expressions see the whole path; Jellyfin's
      // extras rules see the folder's name.
      {"/tv/Night Desk/2023-05-01/The Long Shift.mp4", "date 2023-05-01", "date 2023-05-01"},
      {"/tv/2021-01-01 Archive/Night Desk/The Long Shift.mp4", "date 2021-01-01", "date 2021-01-01"},
      {"/tv/Night Desk/Season 1/The Long Shift.mp4", "-", "episode"},
      {"/tv/Night Desk/S03/Night Desk S03E04.mp4", "s3e4", "episode s3e4"},
      {"/tv/Night Desk/shorts/Night Desk 2023-05-01.mp4", "date 2023-05-01", "extra shorts"},
      {"/tv/Night Desk/Extras/Night Desk 2023-05-01.mp4", "date 2023-05-01", "extra extras"},
      {"/tv/Night Desk/S01E02/The Long Shift.mp4", "-", "episode"},
      // Samples and other extras.
      {"/tv/Night Desk/Night Desk S01E02-sample.mkv", "sample", "extra -sample"},
      {"/tv/Night Desk/sample/Night Desk S01E02.mkv", "sample", "episode s1e2"},
      {"/tv/Night Desk/Night Desk S01E02 Sample.mkv", "sample", "extra  sample"},
      {"/tv/Night Desk/Night Desk 2023-05-01-trailer2.mp4", "date 2023-05-01", "extra -trailer"},
      {"/tv/Night Desk/trailer.mp4", "-", "extra trailer"},
      {"/tv/Night Desk/Making of-featurette.mp4", "-", "extra -featurette"},
      // Nothing to read, and bytes that are not ASCII.
      {"", "-", "episode"},
      {"/", "-", "episode"},
      {"/tv/Ночной/Выпуск 2023-05-01.mp4", "date 2023-05-01", "date 2023-05-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Kodi(ReadAsKodi(c.path)), c.kodi);
    EXPECT_EQ(Jellyfin(ReadAsJellyfin(c.path)), c.jellyfin);
  }
}

TEST(EpisodeMatch, LongPathsStayCheap) {
  // Names of the longest kind with what the expressions look for strewn
  // through them, below folders as deep as a path can hold.
  std::string folders;
  while (folders.size() < 8000) folders += "/2023-1" + std::string(40, '1');
  std::string keys, brackets;
  while (keys.size() < 250) keys += "[e1-";
  while (brackets.size() < 240) brackets += "[a] -";
  KodiReading kodi = ReadAsKodi(folders + "/" + keys + ".mp4");
  EXPECT_EQ(kodi.kind, KodiReading::Kind::numbers);
  EXPECT_EQ(kodi.episodes.front(), 1);
  EXPECT_EQ(Jellyfin(ReadAsJellyfin(folders + "/" + keys + ".mp4")), "episode");
  EXPECT_EQ(Jellyfin(ReadAsJellyfin(folders + "/" + brackets + "1.mp4")), "episode e1");
}

TEST(EpisodeMatch, SeasonEpisodeKeyOfAName) {
  struct Case {
    const char* name;
    int season;  // -1: no key
    int episode;
  } cases[] = {
      {"Night Desk S2023E04 Late Call.mp4", 2023, 4},
      {"night.desk.s01.e02.mp4", 1, 2},
      {"Show s1x_e2.mp4", 1, 2},
      {"Show S01E02E03.mkv", 1, 2},
      {"2023-05-01 Pilot.mp4", -1, 0},
      {"AWE64.mp4", -1, 0},
      {"S01.mp4", -1, 0},
      {"S01/E02.mp4", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = SeasonEpisodeKey(c.name);
    ASSERT_EQ(key.has_value(), c.season >= 0);
    if (key) {
      EXPECT_EQ(key->season, c.season);
      EXPECT_EQ(key->episode, c.episode);
    }
  }
}

TEST(NameDate, DatesWrittenYearFirst) {
  struct Case {
    const char* name;
    const char* date;  // "" when none
  } cases[] = {
      {"Night Desk 2023-05-01.mp4", "2023-05-01"},
      {"2023.05.01 The Long Shift.mkv", "2023-05-01"},
      {"2023_05_01_The Long Shift.webm", "2023-05-01"},
      {"20230501 The Long Shift.mp4", "2023-05-01"},
      {"The Long Shift (20240229).mp4", "2024-02-29"},
      {"The Long Shift 20230229.mp4", ""},
      {"01-05-2023 The Long Shift.mp4", ""},
      {"01.05.2023 The Long Shift.mp4", ""},
      {"2023-05.01 Mixed.mp4", ""},
      {"2023-5-1 Short.mp4", ""},
      {"id120230501.mp4", ""},
      {"202305011.mp4", ""},
      {"12345678 then 2023-05-01.mp4", "2023-05-01"},
      {"18990101.mp4", ""},
      {"The Long Shift [aB3dE5fG7hI].mp4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto date = DateInName(c.name);
    std::string text;
    if (date) text = std::to_string(date->year * 10000 + date->month * 100 + date->day);
    std::string want = c.date;
    std::erase(want, '-');
    EXPECT_EQ(text, want);
  }
}

TEST(NameDate, CompleteFromName) {
  struct Case {
    const char* name;
    std::string aired;  // the sources' record
    int season;
    int episode;
    std::string want_aired;
    int want_year;
    int want_season;
    int want_episode;
  } cases[] = {
      // A key wins over the sources' season; the date is left alone.
      {"dir/Show S01E02.mkv", "2023-05-01", 2023, 0, "2023-05-01", 0, 1, 2},
      // Season 0 of a key is the specials: the aired year does not replace it.
      {"dir/Show S00E01.mkv", "2023-05-01", 2023, 0, "2023-05-01", 0, 0, 1},
      // The name's date when the sources have none: aired, year, season.
      {"dir/20230501 The Long Shift.mp4", "", 0, 0, "2023-05-01", 2023, 2023, 0},
      // The sources' date wins over the name's.
      {"Night Desk 2023-05-01.mp4", "2022-12-31", 0, 0, "2022-12-31", 0, 2022, 0},
      // A season the sources give stays.
      {"The Long Shift.mp4", "2023-05-01", 7, 0, "2023-05-01", 0, 7, 0},
      // Nothing to go by.
      {"01-05-2023 The Long Shift.mp4", "", 0, 0, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nfo::EpisodeDetails e;
    e.Aired = c.aired;
    e.Season = c.season;
    e.Episode = c.episode;
    CompleteFromName(c.name, e);
    EXPECT_EQ(e.Aired, c.want_aired);
    EXPECT_EQ(e.Premiered, c.aired.empty() ? c.want_aired : "");
    EXPECT_EQ(e.Year, c.want_year);
    EXPECT_EQ(e.Season, c.want_season);
    EXPECT_EQ(e.Episode, c.want_episode);
  }
  // A record's season 0 is the specials' too, and a key's is written as one.
  nfo::EpisodeDetails record;
  record.Aired = "2023-05-01";
  record.Specials = true;
  CompleteFromName("dir/The Long Shift.mp4", record);
  EXPECT_EQ(record.Season, 0);
  nfo::EpisodeDetails keyed;
  keyed.Season = 2023;
  CompleteFromName("dir/Show S00E01.mkv", keyed);
  EXPECT_TRUE(keyed.Specials);
  EXPECT_NE(nfo::Encode(keyed).value_or("").find("<season>0</season>"), std::string::npos);
}

TEST(EpisodeHint, SaysWhatEachMediaCentreDoes) {
  struct Case {
    const char* path;
    int season;
    int episode;
    const char* aired;
    const char* hint;
  } cases[] = {
      {"/tv/Night Desk/Night Desk 2023-05-01.mp4", 2023, 0, "2023-05-01", ""},
      {"/tv/Show/Show S01E02.mkv", 1, 2, "", ""},
      {"/tv/Night Desk/Pilot.special.mp4", 2023, 0, "2023-05-01", ""},
      {"/tv/Night Desk/01-05-2023 The Long Shift.mp4", 2023, 0, "2023-05-01", ""},
      {"/tv/Night Desk/01-05-2023 The Long Shift.mp4", 0, 0, "",
       "is dated 2023-01-05 by Kodi and 2023-05-01 by Jellyfin"},
      {"/tv/Night Desk/20230501 The Long Shift.mp4", 2023, 0, "2023-05-01",
       "is read by Kodi as season 202305 episode 1, not as its document's season 2023"},
      {"/tv/Night Desk/The Long Shift [aB3dE5fG7hI].mp4", 0, 0, "", "is read by Kodi as season 1 episode 5"},
      {"/tv/Night Desk/The Long Shift.mp4", 2023, 0, "2023-05-01",
       "is not matched by Kodi (no episode key or date in its name)"},
      {"/tv/Show/Show S01E02E03.mkv", 1, 2, "",
       "is read by Kodi as season 1 episodes 2 and 3, not as its document's season 1 episode 2"},
      {"/tv/Night Desk/E3 trailer.mp4", 2023, 0, "2023-05-01",
       "is read by Kodi as season 1 episode 3, not as its document's season 2023, and is taken by "
       "Jellyfin as an extra, not an episode"},
      {"/tv/Night Desk/shorts/Night Desk 2023-05-01.mp4", 2023, 0, "2023-05-01",
       "is taken by Jellyfin as an extra, not an episode"},
      {"/tv/Night Desk/Night Desk S01E02-sample.mkv", 1, 2, "",
       "is skipped by Kodi as a sample, and is taken by Jellyfin as an extra, not an episode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    nfo::EpisodeDetails d;
    d.Season = c.season;
    d.Episode = c.episode;
    d.Aired = c.aired;
    EXPECT_EQ(EpisodeHint(c.path, d), c.hint);
  }
}

}  // namespace
}  // namespace application

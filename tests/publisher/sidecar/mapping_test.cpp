/*
 * Checks EpisodeWithInfo, which maps a sidecar Info record to nfo::EpisodeDetails. It chooses the
 * title, the aired and premiered day with its year, the season and episode numbers, the published
 * time, the show title with its link, the identifiers, genres and tags. Each case starts from a
 * default Info and sets only the fields it tests.
 */
#include "publisher/sidecar/mapping.hpp"

#include <gtest/gtest.h>

#include "support/episode_print.hpp"

namespace publisher::sidecar {
namespace {

// The title: a series site's own episode name, unless the tool made it up.
TEST(EpisodeWithInfo, Title) {
  struct Case {
    const char* series;
    const char* episode;
    const char* title;
    const char* fulltitle;
    const char* want;
  };
  // With a series set, a non-blank episode name replaces the title, except a bare "Episode 4",
  // which is passed over while "Episode 4b" is kept. Without a series the episode name is ignored.
  // A blank title falls back to fulltitle, and surrounding spaces are trimmed.
  const Case cases[] = {
      {"Hidden Glades", "Wood For The Trees", "Series 1 Ep 1 Wood For The Trees", "", "Wood For The Trees"},
      {"Hidden Glades", "Episode 4", "Hidden Glades - 04/01/2024", "", "Hidden Glades - 04/01/2024"},
      {"Hidden Glades", "Episode 4b", "Title", "", "Episode 4b"},
      {"", "Wood For The Trees", "Plain video", "", "Plain video"},
      {"Hidden Glades", "  ", "Title", "", "Title"},
      {"", "", "  ", "Full title", "Full title"},
      {"", "", " Padded ", "", "Padded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Info info;
    info.series = c.series;
    info.episode = c.episode;
    info.title = c.title;
    info.fulltitle = c.fulltitle;
    EXPECT_EQ(EpisodeWithInfo(info).Title, c.want);
  }
}

// Dates: the tool's day fields first, then the UTC day of a timestamp; the
// season is the number given, else the year.
TEST(EpisodeWithInfo, DatesAndNumbers) {
  struct Case {
    const char* name;
    Info info;
    const char* aired;
    int year;
    int season;
    int episode;
    std::int64_t published;
  };
  // Applies a setter lambda to a default Info, so each case names only the fields it changes.
  auto with = [](auto set) {
    Info info;
    set(info);
    return info;
  };
  // release_date beats upload_date, and "20230229" is skipped for the upload day.
  // release_timestamp gives both the UTC day and Published, winning over timestamp, while
  // timestamp alone still fills Published (1 in the first case). Season falls back to the year,
  // and out-of-range numbers leave 0.
  const Case cases[] = {
      {"release date first", with([](Info& i) {
         i.release_date = "20240229";
         i.upload_date = "20240301";
         i.timestamp = 1;
       }),
       "2024-02-29", 2024, 2024, 0, 1},
      {"a day that does not exist is passed over", with([](Info& i) {
         i.release_date = "20230229";
         i.upload_date = "20230301";
       }),
       "2023-03-01", 2023, 2023, 0, 0},
      {"the UTC day of the release time", with([](Info& i) {
         i.release_timestamp = 1704067199;  // 2023-12-31 23:59:59 UTC
         i.timestamp = 1704067200;
       }),
       "2023-12-31", 2023, 2023, 0, 1704067199},
      {"numbers given", with([](Info& i) {
         i.upload_date = "20230501";
         i.season_number = 3;
         i.episode_number = 12;
       }),
       "2023-05-01", 2023, 3, 12, 0},
      {"numbers out of range are ignored", with([](Info& i) {
         i.season_number = 0;
         i.episode_number = 100000;
       }),
       "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nfo::EpisodeDetails e = EpisodeWithInfo(c.info);
    EXPECT_EQ(e.Aired, c.aired);
    EXPECT_EQ(e.Premiered, c.aired);
    EXPECT_EQ(e.Year, c.year);
    EXPECT_EQ(e.Season, c.season);
    EXPECT_EQ(e.Episode, c.episode);
    EXPECT_EQ(e.Published, c.published);
  }
}

// channel wins over uploader for the show title, with uploader_url as its link. The id is typed by
// the lowercased extractor_key and marked default, followed by webpage_url as a non-default url
// id. Blank genres and tags are dropped.
TEST(EpisodeWithInfo, ShowIdentifiersAndLists) {
  Info info;
  info.channel = "Channel";
  info.uploader = "Uploader";
  info.uploader_url = "https://example.com/u";
  info.id = "abc";
  info.extractor_key = "YouTube";
  info.webpage_url = "https://example.com/v";
  info.categories = {"Music", " "};
  info.tags = {"a", ""};
  nfo::EpisodeDetails e = EpisodeWithInfo(info);
  ASSERT_TRUE(e.ShowTitle);
  EXPECT_EQ(e.ShowTitle->Value, "Channel");
  EXPECT_EQ(e.ShowTitle->HRef, "https://example.com/u");
  ASSERT_EQ(e.UniqueID.size(), 2u);
  EXPECT_EQ(e.UniqueID[0],
            (nfo::UniqueID{.Type = "youtube", .Default = true, .Value = "abc", .XMLName = {}}));
  EXPECT_EQ(
      e.UniqueID[1],
      (nfo::UniqueID{.Type = "url", .Default = false, .Value = "https://example.com/v", .XMLName = {}}));
  EXPECT_EQ(e.Genre, std::vector<std::string>{"Music"});
  EXPECT_EQ(e.Tag, std::vector<std::string>{"a"});

  // An identifier without the site it belongs to has no type to go by.
  info.extractor_key.clear();
  EXPECT_EQ(EpisodeWithInfo(info).UniqueID.size(), 1u);
}

}  // namespace
}  // namespace publisher::sidecar

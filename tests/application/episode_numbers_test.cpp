// Numbers for the episodes of date-based shows: a day's episodes in the
// order they are written, a document keeping what it has, and the numbers
// that sources give where they do not clash.
#include "application/episode_numbers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::EpisodeNumbers;
using application::Numbered;
using application::ShownEpisode;
using Note = Numbered::Note;

struct Ask {
  std::string document;
  int season = 0;
  std::string aired;
  int own = 0;
  int want = 0;
  Note note = Note::none;
  std::string holder = "";
};

TEST(EpisodeNumbers, Table) {
  struct Case {
    const char* name;
    std::vector<ShownEpisode> shown;
    std::vector<Ask> asks;
  };
  std::vector<ShownEpisode> full_day;
  for (int n = 1; n <= 99; ++n) full_day.push_back({"/s/" + std::to_string(n) + ".nfo", 2023, 50100 + n});
  const Case cases[] = {
      {"same-day pair, then the next day",
       {},
       {{"/s/a.nfo", 2023, "2023-05-01", 0, 50101},
        {"/s/b.nfo", 2023, "2023-05-01", 0, 50102},
        {"/s/c.nfo", 2023, "2023-05-02", 0, 50201}}},
      {"a later download of an earlier day leaves the others",
       {{"/s/b.nfo", 2023, 50201}, {"/s/c.nfo", 2023, 50202}},
       {{"/s/a.nfo", 2023, "2023-05-01", 0, 50101}, {"/s/d.nfo", 2023, "2023-05-02", 0, 50203}}},
      {"the lowest free index of the day, the gap of a deleted one",
       {{"/s/a.nfo", 2023, 50101}, {"/s/c.nfo", 2023, 50103}},
       {{"/s/b.nfo", 2023, "2023-05-01", 0, 50102}, {"/s/d.nfo", 2023, "2023-05-01", 0, 50104}}},
      {"seasons number apart", {{"/s/a.nfo", 2022, 50101}}, {{"/s/b.nfo", 2023, "2023-05-01", 0, 50101}}},
      {"a replaced document keeps its number, even where a gap opened",
       {{"/s/a.nfo", 2023, 50102}},
       {{"/s/a.nfo", 2023, "2023-05-01", 0, 50102}, {"/s/b.nfo", 2023, "2023-05-01", 0, 50101}}},
      {"a replaced document whose date changed keeps its number",
       {{"/s/a.nfo", 2023, 50101}},
       {{"/s/a.nfo", 2023, "2023-06-09", 0, 50101}}},
      {"a run again over the same documents gives the same numbers",
       {{"/s/a.nfo", 2023, 50101}, {"/s/b.nfo", 2023, 50102}},
       {{"/s/b.nfo", 2023, "2023-05-01", 0, 50102}, {"/s/a.nfo", 2023, "2023-05-01", 0, 50101}}},
      {"a replaced document moved to another season is numbered afresh",
       {{"/s/a.nfo", 2022, 50101}},
       {{"/s/a.nfo", 2023, "2023-05-01", 0, 50101}}},
      {"a number of its own replaces the date's",
       {{"/s/a.nfo", 2023, 50101}},
       {{"/s/a.nfo", 2023, "2023-05-01", 7, 7}, {"/s/b.nfo", 2023, "2023-05-01", 0, 50101}}},
      {"a source's number another document holds falls back to the date",
       {{"/s/x.nfo", 2023, 4}},
       {{"/s/a.nfo", 2023, "2023-05-01", 4, 50101, Note::taken, "/s/x.nfo"},
        {"/s/b.nfo", 2023, "2023-05-01", 50101, 50102, Note::taken, "/s/a.nfo"},
        {"/s/c.nfo", 2024, "2024-05-01", 4, 4}}},
      {"a clashing number with no date to fall back on stays",
       {{"/s/x.nfo", 2023, 4}},
       {{"/s/a.nfo", 2023, "", 4, 4}}},
      {"no date, no number",
       {},
       {{"/s/a.nfo", 2023, "", 0, 0},
        {"/s/b.nfo", 2023, "2023-13-01", 0, 0},
        {"/s/c.nfo", 2023, "May 1", 0, 0}}},
      {"past 99 in a day: none, said; the next day goes on",
       full_day,
       {{"/s/x.nfo", 2023, "2023-05-01", 0, 0, Note::full}, {"/s/y.nfo", 2023, "2023-05-02", 0, 50201}}},
      {"a replaced one of a full day keeps its place",
       full_day,
       {{"/s/7.nfo", 2023, "2023-05-01", 0, 50107}}},
      {"31 December", {}, {{"/s/a.nfo", 2023, "2023-12-31", 0, 123101}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EpisodeNumbers numbers;
    for (const ShownEpisode& shown : c.shown) numbers.Add(shown);
    for (const Ask& ask : c.asks) {
      SCOPED_TRACE(ask.document);
      Numbered got = numbers.Number(ask.document, ask.season, ask.aired, ask.own);
      EXPECT_EQ(got.episode, ask.want);
      EXPECT_EQ(got.note, ask.note);
      EXPECT_EQ(got.holder, ask.holder);
    }
  }
}

}  // namespace

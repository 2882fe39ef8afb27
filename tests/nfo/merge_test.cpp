/*
 * Checks EpisodeDetails::Merge, which fills gaps in this record from another record and leaves the
 * other one unchanged. Each case sets up three records, merges them and compares the whole result,
 * so touching any field beyond the stated ones fails the case. Numbers and texts are taken only
 * when they are zero or empty, and tags and genres gain only entries that differ, ignoring case,
 * from those already there. Identifiers and thumbs gain entries whose exact Type or Aspect is new,
 * and ShowTitle and Art are filled field by field. The last test shows that gained nested records
 * are independent copies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nfo/episode.hpp"
#include "support/episode_print.hpp"

namespace nfo {
namespace {

UniqueID ID(std::string type, std::string value, bool is_default = false) {
  // Default is false unless a case asks for it, so cases mark only the defaults they mean.
  return UniqueID{.Type = std::move(type), .Default = is_default, .Value = std::move(value), .XMLName = {}};
}

Thumb ThumbOf(std::string aspect, std::string value) {
  // value is copied into both Preview and Value rather than moved, since it is used twice. Spoof
  // and Cache are fixed, so two thumbs compare equal exactly when their aspect and value match.
  return Thumb{.Spoof = "s",
               .Cache = "c",
               .Preview = value,
               .Aspect = std::move(aspect),
               .Value = value,
               .XMLName = {}};
}

// Each case builds this record and the other one, and gives what this record
// must be after the merge.
struct MergeCase {
  const char* name;
  std::function<void(EpisodeDetails& mine, EpisodeDetails& other, EpisodeDetails& want)> setup;
};

TEST(MergeTest, Cases) {
  const MergeCase cases[] = {
      {"tags compared without case, order kept",
       [](auto& mine, auto& other, auto& want) {
         mine.Tag = {"News", "Drama"};
         other.Tag = {"news", "Weather", "drama"};
         // Only other's entries that match none of mine, ignoring case, are appended after mine in
         // other's order, and mine keep their own spelling.
         want.Tag = {"News", "Drama", "Weather"};
       }},
      {"tags differing in case both gained",
       [](auto&, auto& other, auto& want) {
         other.Tag = {"Crime", "crime"};
         // Both spellings are kept, so other's entries are checked against mine as they were
         // before the merge, not against entries just gained.
         want.Tag = {"Crime", "crime"};
       }},
      {"genres lower-cased beyond ASCII",
       [](auto& mine, auto& other, auto& want) {
         mine.Genre = {"ÉTÉ", "Σ"};
         other.Genre = {"été", "σ", "Noir"};
         // Case folding covers non-ASCII letters: É matches é and Σ matches σ.
         want.Genre = {"ÉTÉ", "Σ", "Noir"};
       }},
      {"numbers filled only when zero",
       [](auto& mine, auto& other, auto& want) {
         mine.Episode = 2;
         other.Season = 3, other.Episode = 5;
         want.Season = 3, want.Episode = 2;
       }},
      {"season 0 of the specials stays",
       [](auto& mine, auto& other, auto& want) {
         // With Specials set, season 0 is treated as a real value, so other's season is not taken.
         mine.Specials = true, other.Season = 2023;
         want.Specials = true;
       }},
      {"season 0 of the specials is gained",
       [](auto&, auto& other, auto& want) {
         // Specials itself is gained, and the season stays 0 alongside it.
         other.Specials = true, other.Episode = 4;
         want.Specials = true, want.Episode = 4;
       }},
      {"set numbers stay",
       [](auto& mine, auto& other, auto& want) {
         mine.Season = 2, other.Season = 3;
         want.Season = 2;
       }},
      {"blank title is not empty",
       [](auto& mine, auto& other, auto& want) {
         // A single space counts as a set title; only an empty string is filled.
         mine.Title = " ";
         other.Title = "Other";
         want.Title = " ";
       }},
      {"texts filled when empty",
       [](auto& mine, auto& other, auto& want) {
         mine.Plot = "mine";
         other.Title = "t", other.Set = "s", other.Plot = "p", other.Premiered = "2020-01-02";
         other.Aired = "2020-01-03", other.YouTubeID = "y";
         want.Title = "t", want.Set = "s", want.Plot = "mine", want.Premiered = "2020-01-02";
         want.Aired = "2020-01-03", want.YouTubeID = "y";
       }},
      {"year filled with the dates",
       [](auto&, auto& other, auto& want) {
         other.Premiered = other.Aired = "2021-05-04", other.Year = 2021;
         // From an empty record every field of other is taken, year included.
         want = other;
       }},
      {"own year stays",
       [](auto& mine, auto& other, auto& want) {
         mine.Year = 1999, other.Year = 2021;
         want.Year = 1999;
       }},
      {"identifiers keyed by type, one default gained",
       [](auto& mine, auto& other, auto& want) {
         mine.UniqueID = {ID("A", "a1"), ID("B", "b1")};
         other.UniqueID = {ID("A", "a2", true), ID("C", "c", true), ID("D", "d", true)};
         // A exists already and keeps a1, while C and D are new. Only the first new default keeps
         // Default, so D arrives without it.
         want.UniqueID = {ID("A", "a1"), ID("B", "b1"), ID("C", "c", true), ID("D", "d")};
       }},
      {"identifier types compared exactly, same new type twice",
       [](auto& mine, auto& other, auto& want) {
         mine.UniqueID = {ID("url", "1")};
         other.UniqueID = {ID("URL", "2"), ID("URL", "3"), ID("url", "4")};
         // URL differs from url, so both URL entries are added even though they share a type,
         // while other's url entry is skipped.
         want.UniqueID = {ID("url", "1"), ID("URL", "2"), ID("URL", "3")};
       }},
      {"own default keeps others from becoming default",
       [](auto& mine, auto& other, auto& want) {
         mine.UniqueID = {ID("A", "a", true)};
         other.UniqueID = {ID("B", "b", true), ID("", "e", true)};
         // Because mine already has a default, every gained identifier loses Default, and an empty
         // Type is still a distinct key.
         want.UniqueID = {ID("A", "a", true), ID("B", "b"), ID("", "e")};
       }},
      {"show title gains address, keeps value",
       [](auto& mine, auto& other, auto& want) {
         mine.ShowTitle = ShowTitle{"", "Mine", {}};
         other.ShowTitle = ShowTitle{"http://other", "Other", {}};
         // ShowTitle is filled field by field: the empty HRef is taken and the set Value stays.
         want.ShowTitle = ShowTitle{"http://other", "Mine", {}};
       }},
      {"show title value filled, address kept",
       [](auto& mine, auto& other, auto& want) {
         mine.ShowTitle = ShowTitle{"http://mine", "", {}};
         other.ShowTitle = ShowTitle{"http://other", "Other", {}};
         want.ShowTitle = ShowTitle{"http://mine", "Other", {}};
       }},
      {"art fan art filled, poster kept",
       [](auto& mine, auto& other, auto& want) {
         mine.Art = Art{"p.jpg", "", {}};
         other.Art = Art{"q.jpg", "f.jpg", {}};
         want.Art = Art{"p.jpg", "f.jpg", {}};
       }},
      {"absent on the other side changes nothing",
       [](auto& mine, auto&, auto& want) {
         mine.ShowTitle = ShowTitle{"", "", {}};
         mine.Art = Art{};
         // Other's ShowTitle and Art are absent, so mine's empty but present ones stay as they are
         // rather than being filled or dropped.
         want = mine;
       }},
      {"thumbs keyed by aspect",
       [](auto& mine, auto& other, auto& want) {
         mine.Thumb = {ThumbOf("poster", "mine.jpg")};
         other.Thumb = {ThumbOf("poster", "other.jpg"), ThumbOf("landscape", "l.jpg")};
         want.Thumb = {ThumbOf("poster", "mine.jpg"), ThumbOf("landscape", "l.jpg")};
       }},
      {"same new aspect twice, empty aspect a key",
       [](auto& mine, auto& other, auto& want) {
         mine.Thumb = {ThumbOf("", "e.jpg")};
         other.Thumb = {ThumbOf("fanart", "1.jpg"), ThumbOf("fanart", "2.jpg"), ThumbOf("", "x.jpg"),
                        ThumbOf("Fanart", "3.jpg")};
         // Mine's empty aspect blocks other's empty-aspect thumb, both new fanart thumbs are
         // added, and Fanart counts as another aspect.
         want.Thumb = {ThumbOf("", "e.jpg"), ThumbOf("fanart", "1.jpg"), ThumbOf("fanart", "2.jpg"),
                       ThumbOf("Fanart", "3.jpg")};
       }},
      {"empty other changes nothing",
       [](auto& mine, auto&, auto& want) {
         mine.UniqueID = {ID("A", "a")};
         mine.Title = "t", mine.Season = 1, mine.Tag = {"x"}, mine.Thumb = {ThumbOf("a", "b")};
         want = mine;
       }},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EpisodeDetails mine, other, want;
    c.setup(mine, other, want);
    // A copy taken before the merge checks that Merge only reads other.
    const EpisodeDetails other_before = other;
    mine.Merge(other);
    EXPECT_EQ(mine, want);
    EXPECT_EQ(other, other_before);
  }
}

TEST(MergeTest, GainedNestedRecordsAreCopies) {
  EpisodeDetails mine, other;
  other.ShowTitle = ShowTitle{"http://show", "Show", {}};
  other.Art = Art{"p.jpg", "f.jpg", {}};
  other.Thumb = {ThumbOf("thumb", "t.jpg")};
  mine.Merge(other);
  ASSERT_EQ(mine, other);

  // Changing other after the merge must not show in mine, and the reverse below must not show in
  // other, so nested records are copied, not shared.
  other.ShowTitle->Value = "changed";
  other.Art->Poster = "changed";
  other.Thumb[0].Value = "changed";
  EXPECT_EQ(mine.ShowTitle->Value, "Show");
  EXPECT_EQ(mine.Art->Poster, "p.jpg");
  EXPECT_EQ(mine.Thumb[0].Value, "t.jpg");

  mine.ShowTitle->HRef = "mine";
  EXPECT_EQ(other.ShowTitle->HRef, "http://show");
}

}  // namespace
}  // namespace nfo

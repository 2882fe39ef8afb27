/*
 * Checks how one show document is derived from the episode documents found in a folder, and what
 * happens to a show file already there. Episode and Show build the inputs and expected values.
 * ShowFromEpisodes settles the title, address, first aired date and genre. MarkedShowDocument adds
 * a hash line that ReadShowMark classifies. PlanShowDocument weighs the derived show against the
 * existing file and chooses to write, keep or do nothing. ParseEpisodeDocument reads the fields a
 * show is built from.
 */
#include "application/show_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace application {
namespace {

// The declaration the marked document starts with; the mark line is located by measuring from the
// end of this string.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
const std::string kMatched = "/srv/Desk/Desk 2023-05-01.mp4";   // Kodi reads its date
const std::string kUnmatched = "/srv/Desk/The Long Shift.mp4";  // Kodi skips it

// Media defaults to kMatched, so an episode counts as one Kodi matches unless a case passes
// kUnmatched or another path.
ShowEpisode Episode(const std::string& document, const std::string& show, const std::string& href,
                    const std::string& aired, std::vector<std::string> genre = {},
                    const std::string& media = kMatched) {
  // Designated initializers must follow ShowEpisode's declaration order, or this does not compile.
  return ShowEpisode{.document = document,
                     .media = media,
                     .show_title = show,
                     .show_href = href,
                     .aired = aired,
                     .genre = std::move(genre)};
}

// Empty strings and a zero year mean the field is absent; the comparisons below expect them where
// the episodes give nothing.
nfo::TVShow Show(const std::string& title, const std::string& premiered = "", int year = 0,
                 const std::string& url = "", std::vector<std::string> genre = {}) {
  nfo::TVShow show{.title = title, .premiered = premiered, .year = year, .unique_id = {}, .genre = genre};
  // An address is held as a non-default uniqueid of type "url"; with no address the list stays
  // empty, so equality sees no entry.
  if (!url.empty()) show.unique_id.push_back({.Type = "url", .Default = false, .Value = url, .XMLName = {}});
  return show;
}

// Worked tie case: B and A each carry two episodes and C one; B's documents include "/d/Z.nfo",
// which sorts before A's "/d/a.nfo" because upper-case letters precede lower-case in byte order,
// so B wins. In the genre case News (a, c) and Talk (b, c) both reach two, since a's repeats count
// once, and News wins by byte order.
TEST(ShowFromEpisodes, MajorityTitleItsAddressTheEarliestDateAndTheCommonestGenre) {
  struct Case {
    const char* name;
    std::vector<ShowEpisode> episodes;
    nfo::TVShow show;
  } cases[] = {
      {"the title most episodes carry wins",
       {Episode("/d/a.nfo", "Other", "", ""), Episode("/d/b.nfo", "Desk", "", ""),
        Episode("/d/c.nfo", "Desk", "", "")},
       Show("Desk")},
      {"of equal counts, the one of the first document in byte order, whatever the order given",
       {Episode("/d/b.nfo", "B", "", ""), Episode("/d/a.nfo", "A", "", ""), Episode("/d/C.nfo", "C", "", ""),
        Episode("/d/c.nfo", "A", "", ""), Episode("/d/Z.nfo", "B", "", "")},
       Show("B")},
      {"no show title: the folder's name; an address without a title counts for nothing",
       {Episode("/d/a.nfo", "", "", "2023-05-01"), Episode("/d/b.nfo", "", "https://example.com/orphan", "")},
       Show("Folder", "2023-05-01", 2023)},
      {"the winning title's address, from its first document in byte order that gives one",
       {Episode("/d/a.nfo", "Loser", "https://example.com/loser", ""),
        Episode("/d/d.nfo", "Desk", "https://example.com/later", ""), Episode("/d/b.nfo", "Desk", "", ""),
        Episode("/d/c.nfo", "Desk", "https://example.com/desk", "")},
       Show("Desk", "", 0, "https://example.com/desk")},
      {"the earliest well-formed aired date of all episodes, whatever their show",
       {Episode("/d/a.nfo", "A", "", "2023-05-01"), Episode("/d/b.nfo", "B", "", "2021-12-31"),
        Episode("/d/c.nfo", "A", "", "2020-01-01T00:00"), Episode("/d/d.nfo", "A", "", "1999"),
        Episode("/d/e.nfo", "A", "", "2022-02-02")},
       Show("A", "2021-12-31", 2021)},
      {"the commonest genre, each counted once per episode; of equals the first in byte order",
       {Episode("/d/a.nfo", "A", "", "", {"News", "News", "News"}),
        Episode("/d/b.nfo", "A", "", "", {"Talk"}), Episode("/d/c.nfo", "A", "", "", {"", "Talk", "News"}),
        Episode("/d/d.nfo", "A", "", "", {"Drama"})},
       Show("A", "", 0, "", {"News"})},
  };
  // "Folder" is the folder name that becomes the title when no episode carries one, as in the
  // third case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowFromEpisodes(c.episodes, "Folder"), c.show);
  }
}

TEST(ShowMark, WrittenByUsEditedOrUnmarked) {
  const nfo::TVShow show = Show("Night Desk", "2023-03-15", 2023, "https://example.com/desk", {"News"});
  // The plain document is the same show without the mark line, so the two must differ by exactly
  // that line.
  const std::string ours = MarkedShowDocument(show);
  // The mark is the second line; without it the document is the plain one.
  const std::string plain = nfo::TVShowDocument(show);
  ASSERT_TRUE(ours.starts_with(kDeclaration + "<!-- vantile sha256:")) << ours;
  // The mark line runs from the end of the declaration through the next newline; the +1 keeps the
  // newline in second_line.
  std::string second_line =
      ours.substr(kDeclaration.size(), ours.find('\n', kDeclaration.size()) + 1 - kDeclaration.size());
  // A SHA-256 written in hexadecimal is 64 characters, so the line is the fixed comment text plus
  // 64.
  EXPECT_EQ(second_line.size(), std::string("<!-- vantile sha256: -->\n").size() + 64);
  EXPECT_EQ(std::string(ours).erase(kDeclaration.size(), second_line.size()), plain);

  // Each from string must occur in ours, otherwise find returns npos and std::string::replace
  // throws std::out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = ours;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The hash starts at offset 20, the length of the mark prefix up to and including the colon.
  std::string hash = second_line.substr(20, 64);
  // A mark that is well formed but whose hash no longer fits the bytes means edited. A mark that
  // cannot be read, because it is truncated, not hexadecimal or behind a changed declaration,
  // means unmarked.
  struct Case {
    const char* name;
    std::string bytes;
    ShowMark mark;
  } cases[] = {
      {"as written", ours, ShowMark::ours},
      {"a field edited", replaced("2023-03-15", "2023-03-16"), ShowMark::edited},
      {"a line added", replaced("</tvshow>", "  <plot>Mine</plot>\n</tvshow>"), ShowMark::edited},
      {"the declaration edited", replaced("utf-8", "UTF-8"), ShowMark::unmarked},
      {"the hash edited", replaced(hash, std::string(64, '0')), ShowMark::edited},
      {"the hash not hexadecimal", replaced(hash, std::string(64, 'X')), ShowMark::unmarked},
      {"cut short in the mark", ours.substr(0, kDeclaration.size() + 30), ShowMark::unmarked},
      {"an earlier version's document, without a mark", plain, ShowMark::unmarked},
      {"written by hand", "<tvshow><title>Mine</title></tvshow>\n", ShowMark::unmarked},
      {"empty", "", ShowMark::unmarked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadShowMark(c.bytes), c.mark);
  }
}

TEST(PlanShowDocument, WriteRewriteKeepOrNothing) {
  // Only a.nfo's media is matched, yet the expected premiered date 2023-03-15 comes from b.nfo.
  // Fields are therefore drawn from every episode, and the matched one only decides whether a show
  // is written.
  const std::vector<ShowEpisode> episodes = {
      Episode("/d/a.nfo", "Desk", "https://example.com/desk", "2023-05-01", {"News"}),
      Episode("/d/b.nfo", "Desk", "", "2023-03-15", {}, kUnmatched)};
  const nfo::TVShow show = Show("Desk", "2023-03-15", 2023, "https://example.com/desk", {"News"});
  const std::string ours = MarkedShowDocument(show);
  // Stale differs from the current show only in premiered and in lacking a genre; its mark is
  // valid, so it is ours and gets rewritten.
  const std::string stale = MarkedShowDocument(Show("Desk", "2023-05-01", 2023, "https://example.com/desk"));
  std::string edited = ours;
  // Eleven bytes cover "<title>Desk"; the swap leaves the mark intact but its hash no longer fits,
  // giving edited.
  edited.replace(edited.find("<title>Desk"), 11, "<title>Mine");
  using Action = ShowPlan::Action;
  using Kind = ExistingShowFile::Kind;
  // Differences list each derived field the file lacks or holds differently, as name and derived
  // value, and "no X" where the file has a field the derived show lacks. Extra fields such as plot
  // or a tmdb uniqueid are ignored.
  struct Case {
    const char* name;
    std::vector<ShowEpisode> episodes;
    ExistingShowFile existing;
    Action action;
    std::string document;     // with write
    ShowMark mark;            // with keep
    std::string differences;  // with keep
  } cases[] = {
      {"none yet: written", episodes, {Kind::absent, ""}, Action::write, ours, ShowMark::unmarked, ""},
      {"no episode Kodi matches: none, an empty show otherwise",
       {Episode("/d/b.nfo", "Desk", "", "2023-03-15", {}, kUnmatched),
        Episode("/d/c.nfo", "Desk", "", "", {}, "/srv/Desk/sample/Desk 2023-05-02.mp4")},
       {Kind::absent, ""},
       Action::none,
       "",
       ShowMark::unmarked,
       ""},
      {"documents without their media files: none",
       {Episode("/d/a.nfo", "Desk", "", "2023-05-01", {}, "")},
       {Kind::absent, ""},
       Action::none,
       "",
       ShowMark::unmarked,
       ""},
      {"no episodes: none", {}, {Kind::absent, ""}, Action::none, "", ShowMark::unmarked, ""},
      {"ours and current: left", episodes, {Kind::regular, ours}, Action::none, "", ShowMark::unmarked, ""},
      {"ours with a field gone stale: rewritten",
       episodes,
       {Kind::regular, stale},
       Action::write,
       ours,
       ShowMark::unmarked,
       ""},
      {"ours but edited: kept, with what differs",
       episodes,
       {Kind::regular, edited},
       Action::keep,
       "",
       ShowMark::edited,
       "title \"Desk\""},
      {"unmarked, from an earlier version: kept, with what differs",
       episodes,
       {Kind::regular, nfo::TVShowDocument(Show("Desk", "2023-05-01", 2023, "https://example.com/desk"))},
       Action::keep,
       "",
       ShowMark::unmarked,
       "premiered \"2023-03-15\", genre \"News\""},
      {"unmarked with the same fields (and more): nothing to say",
       episodes,
       {Kind::regular,
        "<tvshow><title>Desk</title><plot>Mine</plot><premiered>2023-03-15</premiered>"
        "<year>2023</year><uniqueid type=\"url\">https://example.com/desk</uniqueid>"
        "<uniqueid type=\"tmdb\">7</uniqueid><genre>News</genre></tvshow>"},
       Action::none,
       "",
       ShowMark::unmarked,
       ""},
      {"unmarked and not a show document: kept, every field differs",
       episodes,
       {Kind::regular, "not xml"},
       Action::keep,
       "",
       ShowMark::unmarked,
       "title \"Desk\", premiered \"2023-03-15\", year 2023, url \"https://example.com/desk\", genre "
       "\"News\""},
      {"unmarked with fields the episodes lack",
       {Episode("/d/a.nfo", "", "", "", {}, kMatched)},
       {Kind::regular,
        "<tvshow><title>Folder</title><premiered>2020-01-01</premiered><year>2020</year>"
        "<genre>News</genre></tvshow>"},
       Action::keep,
       "",
       ShowMark::unmarked,
       "no premiered, no year, no genre"},
      {"a link or a folder of that name: left, silently",
       episodes,
       {Kind::other, ""},
       Action::none,
       "",
       ShowMark::unmarked,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowPlan plan = PlanShowDocument(c.episodes, "Folder", c.existing);
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.document, c.document);
    // Mark and differences are compared only when the plan keeps the file.
    if (c.action == Action::keep) {
      EXPECT_EQ(plan.mark, c.mark);
      EXPECT_EQ(plan.differences, c.differences);
    }
  }
}

// The href attribute of showtitle becomes show_href, and genres keep document order. A tvshow root
// or an unterminated element gives no result.
TEST(ParseEpisodeDocument, WhatAShowIsMadeFrom) {
  auto read = ParseEpisodeDocument(kDeclaration +
                                   "<episodedetails>\n"
                                   "  <title>Pilot</title>\n"
                                   "  <showtitle href=\"https://example.com/desk\">Night Desk</showtitle>\n"
                                   "  <season>2023</season>\n"
                                   "  <episode>50101</episode>\n"
                                   "  <genre>News</genre>\n"
                                   "  <genre>Talk</genre>\n"
                                   "  <aired>2023-05-01</aired>\n"
                                   "</episodedetails>\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->numbers.season, 2023);
  EXPECT_EQ(read->numbers.episode, 50101);
  EXPECT_EQ(read->show.show_title, "Night Desk");
  EXPECT_EQ(read->show.show_href, "https://example.com/desk");
  EXPECT_EQ(read->show.aired, "2023-05-01");
  EXPECT_EQ(read->show.genre, (std::vector<std::string>{"News", "Talk"}));
  EXPECT_FALSE(ParseEpisodeDocument(kDeclaration + "<tvshow><title>Desk</title></tvshow>\n"));
  EXPECT_FALSE(ParseEpisodeDocument("<episodedetails>"));
}

}  // namespace
}  // namespace application

/*
 * Checks how a parsed page head becomes an episode record, and the date and item helpers that this
 * mapping relies on. Each mapping case wraps a head fragment in a minimal document, parses it,
 * runs EpisodeWithPage and compares the whole record with one built by a lambda from an empty
 * record, so any field set by mistake also fails. Video and Person build microdata items for those
 * fragments, and ID and ThumbOf build the identifier and thumb values the mapping should produce.
 * The last tests call ParseRFC3339Date, ParseLenientDate and FindByItemType directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page/parser.hpp"
#include "platform/context.hpp"
#include "platform/io.hpp"
#include "platform/log.hpp"
#include "publisher/web/rfc3339.hpp"
#include "publisher/web/source.hpp"
#include "support/episode_print.hpp"

namespace publisher::web {
namespace {

using E = nfo::EpisodeDetails;

// The record mapped from a page whose head holds `head`.
nfo::EpisodeDetails Map(const std::string& head) {
  // Only the head's contents vary and the body stays empty, so every value the record receives
  // comes from the fragment.
  platform::io::StringReader reader("<!DOCTYPE html><html><head>" + head + "</head><body></body></html>");
  page::ParseResult parsed = page::Parse(reader);
  // The streamed message is evaluated only when the check fails, which is when the error is set,
  // so the dereference does not run after a successful parse.
  EXPECT_FALSE(parsed.error) << parsed.error->message;
  EXPECT_TRUE(parsed.page);
  // Without a page the helper still returns an empty record, so RunCases reports a difference
  // instead of the helper dereferencing an empty page.
  if (!parsed.page) return {};
  // The mapping's log output is not checked here, so a logger that drops every line is enough.
  platform::DiscardLogger log;
  auto episode = EpisodeWithPage(platform::Context::Background(), *parsed.page, log);
  EXPECT_TRUE(episode.has_value());
  // An absent result has already failed the check above; falling back to an empty record keeps the
  // comparison running.
  return episode.value_or(nfo::EpisodeDetails{});
}

// Arguments fill the fields in the order the struct declares them: type, default flag, value. The
// flag is true only in the site identifier cases.
nfo::UniqueID ID(std::string type, std::string value, bool is_default = false) {
  return nfo::UniqueID{std::move(type), is_default, std::move(value), {}};
}

// One image address fills two of the fields, matching the single thumb the mapping builds from one
// og:image or twitter:image value.
nfo::Thumb ThumbOf(const std::string& image) { return nfo::Thumb{"", "", image, "thumb", image, {}}; }

// A VideoObject item holding `body`.
std::string Video(const std::string& body, const std::string& type = "http://schema.org/VideoObject") {
  // The type is inserted exactly as given, so tests can pass variants in case or form to see which
  // ones still match.
  return "<div itemscope itemtype=\"" + type + "\">" + body + "</div>";
}

// The item sits under the author property, which the mapping reads as the show only when it lies
// inside the video item.
std::string Person(const std::string& body) {
  return "<span itemprop=\"author\" itemscope itemtype=\"http://schema.org/Person\">" + body + "</span>";
}

// One mapping case: a trace label, the head fragment, and a lambda that fills in the expected
// fields. An empty lambda stands for an empty record.
struct Case {
  const char* name;
  std::string head;
  std::function<void(E&)> want;
};

// Each expected record starts default-constructed and only the lambda's fields change, so equality
// also proves that no other field was set.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The label names the failing case, since all cases share one assertion line.
    SCOPED_TRACE(c.name);
    E want;
    if (c.want) c.want(want);
    // A mismatch prints both records through PrintTo, as nfo documents.
    EXPECT_EQ(Map(c.head), want);
  }
}

// Each field takes the first source present, in a fixed order: the og: property, then the twitter:
// name, then the plain name. A meta without a content attribute counts as missing, and the title
// element is never read.
TEST(EpisodeWithPage, RootMetadata) {
  std::vector<Case> cases = {
      {"empty head gives an empty record", "<title>Ignored text</title>", {}},
      {"og:title wins over twitter:title and title",
       R"(<meta name="title" content="T3"><meta name="twitter:title" content="T2"><meta property="og:title" content="T1">)",
       [](E& e) { e.Title = "T1"; }},
      {"an og:title without content falls through to twitter:title",
       R"(<meta property="og:title"><meta name="twitter:title" content="Twitter"><meta name="title" content="Plain">)",
       [](E& e) { e.Title = "Twitter"; }},
      {"plain title and description",
       R"(<meta name="title" content="Plain"><meta name="description" content="About it">)",
       [](E& e) {
         // Title and description are chosen separately, so one source kind can supply each.
         e.Title = "Plain";
         e.Plot = "About it";
       }},
      {"og:description wins over twitter:description",
       R"(<meta name="description" content="P3"><meta name="twitter:description" content="P2"><meta property="og:description" content="P1">)",
       [](E& e) { e.Plot = "P1"; }},
      {"values are stored untrimmed", R"(<meta property="og:title" content="  Spaced &amp; Co  ">)",
       [](E& e) { e.Title = "  Spaced & Co  "; }},
      {"canonical link wins over og:url",
       R"(<meta property="og:url" content="https://b.example/og"><link rel="canonical" href="https://a.example/c">)",
       [](E& e) { e.UniqueID = {ID("url", "https://a.example/c")}; }},
      {"twitter:url as the last resort", R"(<meta name="twitter:url" content="https://t.example/x">)",
       [](E& e) { e.UniqueID = {ID("url", "https://t.example/x")}; }},
      {"og:image gives a thumb and a poster",
       R"(<meta name="twitter:image" content="tw.jpg"><meta property="og:image" content="og.jpg">)",
       [](E& e) {
         // One image gives both a thumb and the art's first value. og:image is chosen even though
         // twitter:image comes earlier in the head.
         e.Thumb = {ThumbOf("og.jpg")};
         e.Art = nfo::Art{"og.jpg", "", {}};
       }},
      {"twitter:image when there is no og:image", R"(<meta name="twitter:image" content="tw.jpg">)",
       [](E& e) {
         e.Thumb = {ThumbOf("tw.jpg")};
         e.Art = nfo::Art{"tw.jpg", "", {}};
       }},
  };
  RunCases(cases);
}

// Tags come from every og:video:tag, stored exactly as written and in document order. Keywords are
// then split on commas and each piece is trimmed; a piece is added unless its trimmed text equals
// a trimmed og tag.
TEST(EpisodeWithPage, TagsAndKeywords) {
  std::vector<Case> cases = {
      {"og:video:tag values unchanged and in order",
       R"(<meta property="og:video:tag" content=" b "><meta property="og:video:tag" content="a">)",
       [](E& e) {
         e.Tag = {" b ", "a"};
       }},
      {"keywords split and trimmed; repeats and empty pieces kept",
       R"(<meta name="keywords" content="a, b, a,">)",
       [](E& e) {
         // With no og tags there is nothing to compare against, so "a, b, a," gives four pieces,
         // including the final empty one.
         e.Tag = {"a", "b", "a", ""};
       }},
      {"keywords already among the tags are skipped, but the set does not grow",
       R"(<meta property="og:video:tag" content="a"><meta name="keywords" content="a, b, a,">)",
       [](E& e) {
         // Only the og tags form the set compared against. "b" joins the tags but not that set,
         // and both copies of "a" are skipped because the og tag "a" is in it.
         e.Tag = {"a", "b", ""};
       }},
      {"tags are trimmed for the comparison only",
       "<meta property=\"og:video:tag\" content=\"\xC2\xA0news\xE3\x80\x80\">"
       "<meta name=\"keywords\" content=\"\xE2\x80\x83news ,\tlocal\">",
       [](E& e) {
         // The og tag keeps its surrounding characters when stored, yet the keyword that trims to
         // the same word is dropped. "local" loses its leading tab and is added.
         e.Tag = {"\xC2\xA0news\xE3\x80\x80", "local"};
       }},
      {"an empty tag suppresses empty pieces",
       R"(<meta property="og:video:tag"><meta name="keywords" content=",x,,">)",
       [](E& e) {
         // The empty og tag trims to an empty string, so every empty piece of ",x,," matches it
         // and only "x" is added.
         e.Tag = {"", "x"};
       }},
      {"letter case matters",
       R"(<meta property="og:video:tag" content="News"><meta name="keywords" content="news">)",
       [](E& e) {
         // After trimming the comparison is exact, so "News" and "news" both stay.
         e.Tag = {"News", "news"};
       }},
      {"a text without a comma is one piece", R"(<meta name="keywords" content=" solo ">)",
       [](E& e) { e.Tag = {"solo"}; }},
  };
  RunCases(cases);
}

// Only the first VideoObject item met in pre-order is read. Its name and description override the
// root's unless they are empty, and its genres become the record's genres.
TEST(EpisodeWithPage, VideoItem) {
  const std::string canonical = R"(<link rel="canonical" href="https://www.night.example/v/1">)";
  // The itemtype must equal the http schema.org VideoObject address, ignoring letter case. The
  // https form, a trailing slash, the bare name and a list of two types all fail to match and give
  // an empty record.
  std::vector<Case> cases = {
      {"video values override the root and add genres",
       R"(<meta property="og:title" content="Root title"><meta property="og:description" content="Root plot">)" +
           Video(
               R"(<meta itemprop="name" content="Video title"><meta itemprop="description" content="Video plot">)"
               R"(<meta itemprop="genre" content="News"><meta itemprop="genre" content="Local">)"),
       [](E& e) {
         e.Title = "Video title";
         e.Plot = "Video plot";
         // Genres have no root source, so they come only from the video item, in document order.
         e.Genre = {"News", "Local"};
       }},
      {"empty video values keep the root's",
       R"(<meta property="og:title" content="Root title">)" + Video(R"(<meta itemprop="name">)"),
       [](E& e) { e.Title = "Root title"; }},
      {"the type matches without regard to case",
       Video(R"(<meta itemprop="name" content="Found">)", "HTTP://Schema.ORG/videoobject"),
       [](E& e) { e.Title = "Found"; }},
      {"the https form does not match",
       Video(R"(<meta itemprop="name" content="x">)", "https://schema.org/VideoObject"),
       {}},
      {"a trailing slash does not match",
       Video(R"(<meta itemprop="name" content="x">)", "http://schema.org/VideoObject/"),
       {}},
      {"a bare type name does not match", Video(R"(<meta itemprop="name" content="x">)", "VideoObject"), {}},
      {"a second type after a blank does not match",
       Video(R"(<meta itemprop="name" content="x">)",
             "http://schema.org/VideoObject http://schema.org/Movie"),
       {}},
      {"the first of two video items in pre-order wins",
       Video(R"(<meta itemprop="name" content="Outer">)" +
             Video(R"(<meta itemprop="name" content="Inner"><meta itemprop="genre" content="G1">)")) +
           Video(R"(<meta itemprop="name" content="Second"><meta itemprop="genre" content="G2">)"),
       [](E& e) { e.Title = "Outer"; }},
      {"a video item nested in another item is found",
       R"(<div itemscope itemtype="http://schema.org/WebPage">)" +
           Video(R"(<meta itemprop="name" content="Deep">)") + "</div>",
       [](E& e) { e.Title = "Deep"; }},
      {"site name gives the identifier type, placed before the url",
       canonical + R"(<meta property="og:site_name" content="Night Desk">)" +
           Video(R"(<meta itemprop="identifier" content="abc123">)"),
       [](E& e) {
         // The identifier's type comes from og:site_name or twitter:site, keeping only letters,
         // numbers and hyphens, lower-cased, so "Night Desk" gives "nightdesk". It is marked
         // default and listed before the url identifier.
         e.UniqueID = {ID("nightdesk", "abc123", true), ID("url", "https://www.night.example/v/1")};
       }},
      {"twitter:site handle is filtered",
       R"(<meta name="twitter:site" content="@Night_Desk">)" +
           Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) { e.UniqueID = {ID("nightdesk", "x", true)}; }},
      {"the filter keeps letters, numbers and hyphens of any script",
       "<meta property=\"og:site_name\" content=\"\xE2\x85\xAB Caf\xC3\xA9 \xC2\xBD-TV.com\xCC\x81\">" +
           Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         // Blanks and dots are dropped, while letters and numbers outside ASCII are kept and
         // lower-cased.
         e.UniqueID = {
             ID("\xE2\x85\xBB"
                "caf\xC3\xA9\xC2\xBD-tvcom",
                "x", true)};
       }},
      {"a site name of punctuation gives an empty type, not the host",
       canonical + R"(<meta property="og:site_name" content=" ... ">)" +
           Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         // Once a site name is present its filtered form is used, even when nothing survives the
         // filter; the host is tried only when there is no site name.
         e.UniqueID = {ID("", "x", true), ID("url", "https://www.night.example/v/1")};
       }},
      {"without site name the host, www. removed",
       canonical + Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         e.UniqueID = {ID("night.example", "x", true), ID("url", "https://www.night.example/v/1")};
       }},
      {"host with port, without user information, lower-cased",
       R"(<meta property="og:url" content="http://user:pw@www.Night.Example:8080/v">)" +
           Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         // The host keeps its port, loses the user information and is lower-cased, while the url
         // identifier keeps the address exactly as written.
         e.UniqueID = {ID("night.example:8080", "x", true),
                       ID("url", "http://user:pw@www.Night.Example:8080/v")};
       }},
      {"an upper-case WWW. prefix stays",
       R"(<meta property="og:url" content="https://WWW.Night.Example/">)" +
           Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         e.UniqueID = {ID("www.night.example", "x", true), ID("url", "https://WWW.Night.Example/")};
       }},
      {"an IPv6 literal keeps its brackets",
       R"(<meta property="og:url" content="http://[::1]:8080/">)" +
           Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         // The brackets of an IPv6 literal are kept along with the port.
         e.UniqueID = {ID("[::1]:8080", "x", true), ID("url", "http://[::1]:8080/")};
       }},
      {"no address gives videoobject", Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) { e.UniqueID = {ID("videoobject", "x", true)}; }},
      {"a relative address gives videoobject",
       R"(<link rel="canonical" href="/v/1">)" + Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         // An address without a host falls back to the fixed type "videoobject", yet still gives
         // the url identifier unchanged.
         e.UniqueID = {ID("videoobject", "x", true), ID("url", "/v/1")};
       }},
      {"an address that does not parse gives videoobject",
       R"(<link rel="canonical" href="http://a b/">)" + Video(R"(<meta itemprop="identifier" content="x">)"),
       [](E& e) {
         // An address that fails to parse is handled the same way as one without a host.
         e.UniqueID = {ID("videoobject", "x", true), ID("url", "http://a b/")};
       }},
      {"without identifier no site identifier, the rest still taken",
       canonical + Video(R"(<meta itemprop="name" content="N"><meta itemprop="genre" content="G">)"),
       [](E& e) {
         // With no identifier there is no default entry, but the url identifier and the other
         // video values are still set.
         e.UniqueID = {ID("url", "https://www.night.example/v/1")};
         e.Title = "N";
         e.Genre = {"G"};
       }},
  };
  RunCases(cases);
}

// The date comes from datePublished, or from uploadDate only when datePublished is absent. Its
// year fills Season and Year, and its calendar date fills Premiered and Aired.
TEST(EpisodeWithPage, DatesAndShow) {
  // A datePublished without a time fails the strict parse and sets nothing, and uploadDate is not
  // tried because datePublished is present.
  std::vector<Case> cases = {
      {"the date as written in its own offset",
       Video(R"(<meta itemprop="datePublished" content="2023-05-01T23:30:00-05:00">)"),
       [](E& e) {
         // The date is kept in the offset it was written in: 23:30 at -05:00 is already 2 May in
         // UTC, yet the record keeps 1 May.
         e.Season = 2023;
         e.Premiered = "2023-05-01";
         e.Aired = "2023-05-01";
         e.Year = 2023;
       }},
      {"uploadDate when datePublished is absent",
       Video(R"(<meta itemprop="uploadDate" content="2019-12-31T00:00:00.123Z">)"),
       [](E& e) {
         // The strict parser used here accepts fractional seconds and Z.
         e.Season = 2019;
         e.Premiered = "2019-12-31";
         e.Aired = "2019-12-31";
         e.Year = 2019;
       }},
      {"a date without time sets nothing and uploadDate is not tried",
       Video(
           R"(<meta itemprop="datePublished" content="2023-05-01"><meta itemprop="uploadDate" content="2020-01-01T00:00:00Z">)"),
       {}},
      {"a person inside the video item gives the show",
       Video(Person(
           R"(<meta itemprop="name" content="Night Shift"><link itemprop="url" href="https://night.example/show">)")),
       [](E& e) {
         // The person must sit inside the video item and have a name. ShowTitle takes its url
         // first, then its name.
         e.ShowTitle = nfo::ShowTitle{"https://night.example/show", "Night Shift", {}};
       }},
      {"a person without url gives a show without address",
       Video(Person(R"(<meta itemprop="name" content="Night Shift">)")),
       [](E& e) {
         // A missing url becomes an empty string rather than dropping the show.
         e.ShowTitle = nfo::ShowTitle{"", "Night Shift", {}};
       }},
      {"a person without name gives no show",
       Video(Person(R"(<link itemprop="url" href="https://night.example/show">)")),
       {}},
      {"a person beside the video item gives no show",
       Video(R"(<meta itemprop="name" content="V">)") +
           Person(R"(<meta itemprop="name" content="Night Shift">)"),
       [](E& e) { e.Title = "V"; }},
  };
  RunCases(cases);
}

// Accepts only strict RFC 3339 date-times. That means an upper-case T and Z, a colon in the
// offset, offsets up to 23:59, at least one digit after a decimal point, a four-digit year and
// nothing after the offset. Leap days are checked, so 2000-02-29 passes and 1900-02-29 fails.
TEST(ParseRFC3339Date, AcceptsOnlyValidDateTimes) {
  struct DateCase {
    const char* text;
    bool ok;
    int year, month, day;
  } cases[] = {
      {"2023-05-01T23:30:00-05:00", true, 2023, 5, 1},
      {"2023-05-01T00:00:00Z", true, 2023, 5, 1},
      {"2024-02-29T12:00:00.123456789+14:00", true, 2024, 2, 29},
      {"2000-02-29T00:00:00Z", true, 2000, 2, 29},
      {"0001-12-31T23:59:59+23:59", true, 1, 12, 31},
      {"2023-05-01", false, 0, 0, 0},
      {"2023-05-01T23:30:00", false, 0, 0, 0},
      {"2023-05-01 23:30:00Z", false, 0, 0, 0},
      {"2023-05-01t23:30:00z", false, 0, 0, 0},
      {"2023-02-29T00:00:00Z", false, 0, 0, 0},
      {"1900-02-29T00:00:00Z", false, 0, 0, 0},
      {"2023-04-31T00:00:00Z", false, 0, 0, 0},
      {"2023-13-01T00:00:00Z", false, 0, 0, 0},
      {"2023-00-10T00:00:00Z", false, 0, 0, 0},
      {"2023-01-00T00:00:00Z", false, 0, 0, 0},
      {"2023-01-01T24:00:00Z", false, 0, 0, 0},
      {"2023-01-01T23:60:00Z", false, 0, 0, 0},
      {"2023-01-01T23:59:60Z", false, 0, 0, 0},
      {"2023-01-01T00:00:00.Z", false, 0, 0, 0},
      {"2023-01-01T00:00:00+24:00", false, 0, 0, 0},
      {"2023-01-01T00:00:00+01:60", false, 0, 0, 0},
      {"2023-01-01T00:00:00+0100", false, 0, 0, 0},
      {"2023-01-01T00:00:00+01:00 ", false, 0, 0, 0},
      {"2023-01-01T00:00:00Zx", false, 0, 0, 0},
      {"+023-01-01T00:00:00Z", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto date = ParseRFC3339Date(c.text);
    // ASSERT returns from the whole test, so the first case accepted or rejected wrongly ends the
    // run before its fields are read.
    ASSERT_EQ(date.has_value(), c.ok);
    if (date) {
      EXPECT_EQ(date->Year, c.year);
      EXPECT_EQ(date->Month, c.month);
      EXPECT_EQ(date->Day, c.day);
    }
  }
}

// Accepts a bare date, a time with only hours and minutes, T in either case or a blank as
// separator, and offsets with or without a colon. It still checks the calendar, requires two-digit
// parts, rejects hour 24, a trailing T, a trailing blank and text dates, and only the date part is
// compared.
TEST(ParseLenientDate, TakesTheDateOfWhatPagesWrite) {
  struct DateCase {
    const char* text;
    bool ok;
    int year, month, day;
  } cases[] = {
      {"2023-05-01", true, 2023, 5, 1},
      {"2023-05-01T23:30:00-05:00", true, 2023, 5, 1},
      {"2023-05-01T23:30", true, 2023, 5, 1},
      {"2023-05-01T23:30:00+0100", true, 2023, 5, 1},
      {"2023-05-01t23:30:00", true, 2023, 5, 1},
      {"2023-05-01 23:30:00.000Z", true, 2023, 5, 1},
      {"2024-02-29", true, 2024, 2, 29},
      {"2023-02-29", false, 0, 0, 0},
      {"2023-04-31T10:00", false, 0, 0, 0},
      {"2023-05-01T", false, 0, 0, 0},
      {"2023-05-01T24:00", false, 0, 0, 0},
      {"2023-05-01T23:7", false, 0, 0, 0},
      {"2023-05-01X23:30", false, 0, 0, 0},
      {"2023-05-01 ", false, 0, 0, 0},
      {"2023-5-1", false, 0, 0, 0},
      {"May 1, 2023", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto date = ParseLenientDate(c.text);
    ASSERT_EQ(date.has_value(), c.ok);
    if (date) {
      EXPECT_EQ(date->Year, c.year);
      EXPECT_EQ(date->Month, c.month);
      EXPECT_EQ(date->Day, c.day);
    }
  }
}

// The search checks the item itself before its descendants, depth first in document order, and
// compares types without regard to case.
TEST(FindByItemType, WalksPreOrderFromTheItemItself) {
  platform::io::StringReader reader(
      R"(<head><div itemscope itemtype="A"><div itemscope itemtype="b" itemid="1"></div></div>)"
      R"(<div itemscope itemtype="B" itemid="2"></div></head>)");
  page::ParseResult parsed = page::Parse(reader);
  ASSERT_TRUE(parsed.page);
  // The "b" item nested in the first one comes before the sibling typed "B" in pre-order, so the
  // search for "B" returns itemid 1.
  const page::Item* b = FindByItemType(parsed.page->Head, "B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ItemID, "1");
  const page::Item* a = FindByItemType(parsed.page->Head, "a");
  ASSERT_NE(a, nullptr);
  // A search that starts at an item whose own type matches returns that item.
  EXPECT_EQ(FindByItemType(*a, "A"), a);
  EXPECT_EQ(FindByItemType(parsed.page->Head, "C"), nullptr);
  // The root has an empty type, and an empty type matches it.
  EXPECT_EQ(FindByItemType(parsed.page->Head, ""), &parsed.page->Head);
}

}  // namespace
}  // namespace publisher::web

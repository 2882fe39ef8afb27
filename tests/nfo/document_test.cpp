/*
 * Checks the episode NFO writer in four ways. It compares the block-scanning escaper AppendEscaped
 * with a plain reference that handles one character at a time. It also checks the fixed XML
 * declaration, a fully worked Document, and Encode on records that each fill a single part. Encode
 * gives the bare episodedetails element with no declaration and no final newline, while Document
 * puts kXMLHeader in front and a newline after, as the empty-record and edge-case tests together
 * show. Every record, even an empty one, yields a title element, and other fields appear only when
 * they are set.
 */
#include "nfo/document.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nfo/xml_writer.hpp"
#include "platform/unicode/unicode.hpp"

namespace nfo {
namespace {

// The escaping as a reader of the rules would write it, one decoded
// character at a time; the writer's block scan must give the same bytes.
std::string EscapedOneByOne(std::string_view s) {
  std::string out;
  // Each Decode step yields one output unit. A broken step, U+FFFE, U+FFFF or a C0 control other
  // than tab, line feed and carriage return becomes a single U+FFFD. Those three controls and both
  // quotes become numeric references, and &, < and > become named entities. Anything else is
  // re-encoded as it was, so DEL and U+0085 pass through unchanged.
  for (std::size_t i = 0; i < s.size();) {
    platform::unicode::CodePoint c = platform::unicode::Decode(s, i);
    i += c.size;
    char32_t v = c.value;
    // Tab, line feed and carriage return are kept out of this test so the next branch writes them
    // as references instead of replacing them.
    if (!c.valid || v == 0xFFFE || v == 0xFFFF || (v < 0x20 && v != '\t' && v != '\n' && v != '\r')) {
      out += "\uFFFD";
    } else if (v == '\t' || v == '\n' || v == '\r' || v == '"' || v == '\'') {
      out += "&#" +
             std::string(v == '"'    ? "34"
                         : v == '\'' ? "39"
                         : v == '\t' ? "x9"
                         : v == '\n' ? "xA"
                                     : "xD") +
             ";";
    } else if (v == '&' || v == '<' || v == '>') {
      out += v == '&' ? "&amp;" : v == '<' ? "&lt;" : "&gt;";
    } else {
      platform::unicode::AppendUtf8(out, v);
    }
  }
  return out;
}

TEST(DocumentTest, EscapingAgreesWithOneCharacterAtATime) {
  // Pieces that meet the 16-byte blocks anywhere: plain runs, each byte that
  // needs a change, valid and broken sequences, U+FFFE and U+FFFF.
  const std::vector<std::string> pieces = {"a",
                                           "plain text ",
                                           "0123456789abcdef",
                                           "&",
                                           "<",
                                           ">",
                                           "\"",
                                           "'",
                                           "\t",
                                           "\n",
                                           "\r",
                                           std::string(1, '\0'),
                                           "\x1F",
                                           "\x7F",
                                           "\u00E9",
                                           "\u20AC",
                                           "\U0001F600",
                                           "\xEF\xBF\xBE",
                                           "\xEF\xBF\xBF",
                                           "\xC3",
                                           "\x80",
                                           "\xF0\x9F\x98",
                                           "\xED\xA0\x80",
                                           "\xC0\xAF",
                                           "\xF4\x90\x80\x80"};
  // A fixed seed makes every failing string reproducible, and 20000 strings of up to 23 pieces put
  // each piece at many offsets within the 16-byte blocks.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    std::size_t n = rng() % 24;
    for (std::size_t k = 0; k < n; ++k) s += pieces[rng() % pieces.size()];
    // Starting from a non-empty string checks that AppendEscaped appends after the bytes already
    // there rather than replacing them.
    std::string got = "prefix";
    AppendEscaped(got, s);
    // PrintToString shows the input with its bytes escaped, so a failure names the exact string,
    // and ASSERT stops the loop at the first mismatch.
    ASSERT_EQ(got, "prefix" + EscapedOneByOne(s)) << testing::PrintToString(s);
  }
}

TEST(DocumentTest, HeaderIsTheFixedDeclarationLine) {
  EXPECT_EQ(std::string(kXMLHeader), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n");
  EXPECT_EQ(std::strlen(kXMLHeader), 56u);
}

TEST(DocumentTest, WorkedExample) {
  EpisodeDetails e;
  // Default true writes default="true", while the false one gets no default attribute at all
  // rather than default="false".
  e.UniqueID = {{.Type = "videoobject", .Default = true, .Value = "4711", .XMLName = {}},
                {.Type = "filename", .Default = false, .Value = "ab12cd", .XMLName = {}}};
  e.Title = "Pilot & Co";
  // An empty HRef writes no href attribute, so the showtitle element carries only its value.
  e.ShowTitle = ShowTitle{.HRef = "", .Value = "Night Shift", .XMLName = {}};
  e.Season = 3;
  e.Tag = {"news", "local"};
  e.Premiered = "2021-05-04";
  e.Aired = "2021-05-04";
  e.Year = 2021;
  // Empty Spoof and Cache are left out of the attributes, so only preview and aspect appear on the
  // thumb line.
  e.Thumb = {{.Spoof = "",
              .Cache = "",
              .Preview = "cover.jpg",
              .Aspect = "thumb",
              .Value = "cover.jpg",
              .XMLName = {}}};
  // An empty FanArt writes no fanart line; an art element with content opens its own lines,
  // indented four spaces.
  e.Art = Art{.Poster = "poster.jpg", .FanArt = "", .XMLName = {}};

  auto doc = Document(e);
  ASSERT_TRUE(doc.has_value());
  // The expected text fixes the element order for these fields and the two-space indentation per
  // level.
  EXPECT_EQ(*doc,
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
            "<episodedetails>\n"
            "  <uniqueid type=\"videoobject\" default=\"true\">4711</uniqueid>\n"
            "  <uniqueid type=\"filename\">ab12cd</uniqueid>\n"
            "  <title>Pilot &amp; Co</title>\n"
            "  <showtitle>Night Shift</showtitle>\n"
            "  <season>3</season>\n"
            "  <tag>news</tag>\n"
            "  <tag>local</tag>\n"
            "  <premiered>2021-05-04</premiered>\n"
            "  <aired>2021-05-04</aired>\n"
            "  <year>2021</year>\n"
            "  <thumb preview=\"cover.jpg\" aspect=\"thumb\">cover.jpg</thumb>\n"
            "  <art>\n"
            "    <poster>poster.jpg</poster>\n"
            "  </art>\n"
            "</episodedetails>\n");
}

TEST(DocumentTest, EmptyRecordDocument) {
  // A default record still yields an empty title element and nothing else: zero numbers, empty
  // lists and absent nested parts write no lines.
  auto doc = Document(EpisodeDetails{});
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(*doc, std::string(kXMLHeader) + "<episodedetails>\n  <title></title>\n</episodedetails>\n");
}

// Each case fills one part of an otherwise empty record and gives the lines
// that stand between the root tags in place of the empty title's line.
struct EncodeCase {
  const char* name;
  std::function<void(EpisodeDetails&)> fill;
  std::string body;
};

TEST(DocumentTest, EncodeEdgeCases) {
  // The line an empty record always has; cases that leave Title empty put their own lines before
  // or after it.
  const std::string title = "\n  <title></title>";
  const EncodeCase cases[] = {
      {"line break in title", [](EpisodeDetails& e) { e.Title = "a\nb\r\tc"; },
       "\n  <title>a&#xA;b&#xD;&#x9;c</title>"},
      {"markup characters", [](EpisodeDetails& e) { e.Title = "<a href='x'>\"&\"</a>"; },
       "\n  <title>&lt;a href=&#39;x&#39;&gt;&#34;&amp;&#34;&lt;/a&gt;</title>"},
      {"empty tag skipped",
       [](EpisodeDetails& e) {
         // The empty middle tag writes no element, but the entries on either side of it do.
         e.Tag = {"a", "", "b"};
       },
       title + "\n  <tag>a</tag>\n  <tag>b</tag>"},
      {"empty genre skipped",
       [](EpisodeDetails& e) {
         e.Genre = {"", "Drama"};
       },
       title + "\n  <genre>Drama</genre>"},
      {"zero numbers left out", [](EpisodeDetails& e) { e.Season = 0, e.Episode = 0, e.Year = 0; }, title},
      {"negative and set numbers", [](EpisodeDetails& e) { e.Season = -1, e.Episode = 12, e.Year = 1999; },
       title + "\n  <season>-1</season>\n  <episode>12</episode>\n  <year>1999</year>"},
      {"empty show title", [](EpisodeDetails& e) { e.ShowTitle = ShowTitle{}; },
       title + "\n  <showtitle></showtitle>"},
      {"show title with address",
       [](EpisodeDetails& e) {
         // ShowTitle's positional fields are HRef, Value and XMLName. The href is escaped like
         // text, so & becomes &amp; and the double quote becomes &#34;.
         e.ShowTitle = ShowTitle{"http://s/?a=1&b=\"2\"", "S", {}};
       },
       title + "\n  <showtitle href=\"http://s/?a=1&amp;b=&#34;2&#34;\">S</showtitle>"},
      {"empty art", [](EpisodeDetails& e) { e.Art = Art{}; }, title + "\n  <art></art>"},
      {"fan art only",
       [](EpisodeDetails& e) {
         // With FanArt alone, the art element opens on its own lines and lists only fanart.
         e.Art = Art{"", "f.jpg", {}};
       },
       title + "\n  <art>\n    <fanart>f.jpg</fanart>\n  </art>"},
      {"bare unique id", [](EpisodeDetails& e) { e.UniqueID = {UniqueID{}}; },
       "\n  <uniqueid></uniqueid>" + title},
      {"apostrophe in attribute",
       [](EpisodeDetails& e) {
         // An apostrophe in an attribute becomes &#39;, and Default false again writes no default
         // attribute.
         e.UniqueID = {UniqueID{"it's", false, "v", {}}};
       },
       "\n  <uniqueid type=\"it&#39;s\">v</uniqueid>" + title},
      {"all thumb attributes",
       [](EpisodeDetails& e) {
         // Thumb's positional fields run Spoof, Cache, Preview, Aspect and Value, and the
         // attributes are written in that same order.
         e.Thumb = {Thumb{"s", "c", "p", "a", "v", {}}};
       },
       title + "\n  <thumb spoof=\"s\" cache=\"c\" preview=\"p\" aspect=\"a\">v</thumb>"},
      {"all other fields in order",
       [](EpisodeDetails& e) {
         // The fields are set here in a different order from the expected output, which therefore
         // shows the writer's own order: set, episode, tag, plot, genre, youtubeid.
         e.YouTubeID = "yt", e.Plot = "p", e.Set = "s", e.Genre = {"g"}, e.Tag = {"t"}, e.Episode = 2;
       },
       title + "\n  <set>s</set>\n  <episode>2</episode>\n  <tag>t</tag>\n  <plot>p</plot>\n"
               "  <genre>g</genre>\n  <youtubeid>yt</youtubeid>"},
      {"control byte replaced",
       [](EpisodeDetails& e) {
         // Both control bytes are below 0x20 and are none of tab, line feed or carriage return, so
         // each one becomes U+FFFD.
         e.Title =
             "a\x01"
             "b\x1F";
       },
       "\n  <title>a\uFFFDb\uFFFD</title>"},
      {"invalid bytes replaced one by one", [](EpisodeDetails& e) { e.Title = "a\xFF\xE2\x82z\xC0\xAF"; },
       "\n  <title>a\uFFFD\uFFFD\uFFFDz\uFFFD\uFFFD</title>"},
      {"surrogate encoding replaced", [](EpisodeDetails& e) { e.Title = "\xED\xA0\x80"; },
       "\n  <title>\uFFFD\uFFFD\uFFFD</title>"},
      {"non-characters replaced", [](EpisodeDetails& e) { e.Title = "\uFFFE|\uFFFF"; },
       "\n  <title>\uFFFD|\uFFFD</title>"},
      {"kept as they are", [](EpisodeDetails& e) { e.Title = "\x7F\u0085\u00E9\uFFFD\U0001F600"; },
       "\n  <title>\x7F\u0085\u00E9\uFFFD\U0001F600</title>"},
      {"runs of plain text between replacements",
       [](EpisodeDetails& e) {
         // The length 33 is the whole literal without its terminator. Passing it keeps the
         // embedded NUL and the bytes after it, which the const char* constructor would cut off.
         // In the expected text each byte of a truncated sequence gets its own U+FFFD, as in the
         // invalid-bytes case.
         e.Title = std::string(
             "&&a<b>\"c'\t\r\n\u00E9\xEF\xBF\xBE"
             "d\xEF\xBF\xBF\xF0\x9F\x98\U0001F600"
             "e\0\xF0\x9F\x98",
             33);
       },
       "\n  "
       "<title>&amp;&amp;a&lt;b&gt;&#34;c&#39;&#x9;&#xD;&#xA;\u00E9\uFFFDd\uFFFD\uFFFD\uFFFD\uFFFD\U0001F600e"
       "\uFFFD\uFFFD\uFFFD\uFFFD</title>"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh default record, so only the filled part differs from the
    // empty-record output.
    EpisodeDetails e;
    c.fill(e);
    auto got = Encode(e);
    ASSERT_TRUE(got.has_value());
    // Every body begins with a newline because the opening tag and each element sit on their own
    // lines, and Encode adds no newline after the closing tag.
    EXPECT_EQ(*got, "<episodedetails>" + c.body + "\n</episodedetails>");
  }
}

}  // namespace
}  // namespace nfo

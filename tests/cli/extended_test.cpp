// The -extended flag end to end: small pages read through the built binary
// with and without the flag, comparing the documents byte for byte.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// A whole document from the lines between its root tags.
std::string Doc(const std::string& body) {
  // Builds the exact prolog and root element that every expected document is compared against byte
  // for byte. `body` must already hold whole lines, each indented by two spaces and ending in a
  // newline, because nothing is added between the tags. Doc("") gives an empty root.
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<episodedetails>\n" + body +
         "</episodedetails>\n";
}

// The text goes in as it is, so any escaping must already match the binary's output; the "decoded"
// case expects "Night &amp; Day", not a bare ampersand.
std::string Title(const std::string& title) { return "  <title>" + title + "</title>\n"; }

// Real documents always begin with the XML prolog from Doc, so this marker can never equal one,
// and a missing file always shows up as a mismatch.
const std::string kNoDocument = "(no document)";

// One local page: the document written without the flag (kNoDocument when
// none is) and the one written with it.
struct PageCase {
  // Used for both "<name>.html" and the expected "<name>.nfo". All cases of one CheckPages call
  // share a directory and a run, so names must be unique within a call.
  std::string name;  // the file's base name
  std::string page;
  std::string plain;
  std::string extended;
};

// Writes every page into a fresh directory, runs the binary on all of them
// once without and once with -extended, and compares each document.
void CheckPages(const std::vector<PageCase>& cases) {
  // Each pass gets its own TempDir, so the documents written without the flag are never present
  // when the run with it starts.
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "with -extended" : "without the flag");
    TempDir dir;
    // Only the exit status is checked for the run as a whole; its output is not compared anywhere
    // in CheckPages.
    std::vector<std::string> args = {"-quiet"};
    if (extended) args.push_back("-extended");
    // All pages go to a single invocation, so one page that makes the run fail changes the exit
    // status seen by every case in the call.
    for (const PageCase& c : cases) {
      dir.Write(c.name + ".html", c.page);
      args.push_back(c.name + ".html");
    }
    auto r = RunVantile(args, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    for (const PageCase& c : cases) {
      SCOPED_TRACE(c.name);
      // Picks the expected column for the current pass: `plain` on the first pass, `extended` on
      // the second.
      const std::string& want = extended ? c.extended : c.plain;
      std::string path = dir.Join(c.name + ".nfo");
      // A missing document is compared as kNoDocument, so a case expecting no file passes only
      // when none was written.
      EXPECT_EQ(Exists(path) ? ReadFile(path) : kNoDocument, want);
    }
  }
}

// Wraps `inside` in an explicit head that ends with its end tag, followed by an empty body. Cases
// that need a head without tags, or one left open, build their page text by hand instead.
std::string Head(const std::string& inside) {
  return "<!DOCTYPE html><html><head>" + inside + "</head><body></body></html>";
}

// The JSON is inserted unchanged and unescaped, which lets cases pass deliberately broken or
// commented JSON.
std::string Script(const std::string& json) {
  return "<script type=\"application/ld+json\">" + json + "</script>";
}

// Without the flag the title element is ignored, so the plain column stays empty unless a meta
// title exists. With it, runs of white space collapse to one space and the ends are trimmed.
// og:title and a JSON-LD headline both win over the element, and only the first element counts.
TEST(Extended, TitleElement) {
  CheckPages({
      {"decoded", Head("<title>\n  Night  &amp;\tDay \n</title>"), Doc(Title("")),
       Doc(Title("Night &amp; Day"))},
      {"meta_wins", Head("<title>Element</title><meta property=\"og:title\" content=\"Meta\">"),
       Doc(Title("Meta")), Doc(Title("Meta"))},
      {"first_only", Head("<title>First</title><title>Second</title>"), Doc(Title("")), Doc(Title("First"))},
      {"json_wins", Head("<title>Element</title>" + Script(R"({"@type":"Article","headline":"Headline"})")),
       Doc(Title("")), Doc(Title("Headline"))},
      {"blank", Head("<title> \n </title>"), Doc(Title("")), Doc(Title(""))},
      // An element that holds more than a title could be is skipped.
      {"huge", Head("<title>" + std::string(70000, 'x') + "</title>"), Doc(Title("")), Doc(Title(""))},
  });
}

// The expected documents list their elements in one fixed order: uniqueid, title, showtitle,
// season, episode, tag, plot, genre, premiered, aired, year, thumb, art. Because comparison is
// byte for byte, new expectations must follow it.
TEST(Extended, JSONLDInTheHead) {
  // Parsing must tolerate the comment and the trailing comma. The name is trimmed, and the
  // keywords "city, night,, shift" give three tags with the empty entry dropped. Only the first
  // thumbnailUrl is used, and the string "12" becomes episode 12. uploadDate wins over the 2020
  // datePublished. Its date is the one written, 2023-05-01, not the UTC day 2023-05-02 that 23:30
  // at -05:00 would give.
  const std::string video = R"({
    "@context": "https://schema.org", "@type": "VideoObject",
    "name": " The Long Shift ", "description": "Night work.",
    "uploadDate": "2023-05-01T23:30:00-05:00", "datePublished": "2020-01-01T00:00:00Z",
    "thumbnailUrl": ["https://img.example/a.jpg", "https://img.example/b.jpg"],
    "author": {"@type": "Person", "name": "Night Desk", "url": "https://nightdesk.example/"},
    "genre": ["Documentary", "News"], "keywords": "city, night,, shift",
    // written by hand, with a trailing comma
    "episodeNumber": "12",
  })";
  // No season is given, so the season is the year of the upload date (2023). The author's url
  // becomes the showtitle's href and its name becomes the text.
  const std::string video_doc = Title("The Long Shift") +
                                "  <showtitle href=\"https://nightdesk.example/\">Night Desk</showtitle>\n"
                                "  <season>2023</season>\n  <episode>12</episode>\n"
                                "  <tag>city</tag>\n  <tag>night</tag>\n  <tag>shift</tag>\n"
                                "  <plot>Night work.</plot>\n"
                                "  <genre>Documentary</genre>\n  <genre>News</genre>\n"
                                "  <premiered>2023-05-01</premiered>\n  <aired>2023-05-01</aired>\n"
                                "  <year>2023</year>\n"
                                "  <thumb preview=\"https://img.example/a.jpg\" aspect=\"thumb\">"
                                "https://img.example/a.jpg</thumb>\n"
                                "  <art>\n    <poster>https://img.example/a.jpg</poster>\n  </art>\n";
  // These three Open Graph values are all that a plain run reads from the beside_og page.
  const std::string open_graph =
      "<meta property=\"og:title\" content=\"OG title\">"
      "<meta property=\"og:description\" content=\"OG plot\">"
      "<meta property=\"og:image\" content=\"https://img.example/og.jpg\">";
  // The plain result for the Open Graph tags alone. With the flag the same three values stay, and
  // the JSON-LD fills only the fields they leave empty.
  const std::string open_graph_doc = Title("OG title") + "  <plot>OG plot</plot>\n" +
                                     "  <thumb preview=\"https://img.example/og.jpg\" aspect=\"thumb\">"
                                     "https://img.example/og.jpg</thumb>\n"
                                     "  <art>\n    <poster>https://img.example/og.jpg</poster>\n  </art>\n";
  // The microdata supplies only a name and a datePublished. In beside_microdata both win over the
  // JSON-LD's name and uploadDate, while the JSON-LD still adds the episode, tags, plot, genres
  // and image.
  const std::string microdata =
      "<div itemscope itemtype=\"http://schema.org/VideoObject\">"
      "<meta itemprop=\"name\" content=\"Item name\">"
      "<meta itemprop=\"datePublished\" content=\"2021-02-03T04:05:06Z\"></div>";
  // Without the flag no JSON-LD is read, so these plain columns hold an empty title. In "graph"
  // the WebPage entry is passed over for the NewsArticle, only the first of two authors becomes
  // showtitle, and keywords are trimmed. A top-level array and a full schema.org URL in an @type
  // list are accepted. For a TVEpisode, seasonNumber wins over the year and the series name wins
  // over "author". An unparsable date leaves out every date field, and a text/javascript script is
  // never read.
  CheckPages({
      {"video", Head(Script(video)), Doc(Title("")), Doc(video_doc)},
      // Open Graph keeps every value it gives; the block fills the rest.
      {"beside_og", Head(open_graph + Script(video)), Doc(open_graph_doc),
       Doc(Title("OG title") +
           "  <showtitle href=\"https://nightdesk.example/\">Night Desk</showtitle>\n"
           "  <season>2023</season>\n  <episode>12</episode>\n"
           "  <tag>city</tag>\n  <tag>night</tag>\n  <tag>shift</tag>\n"
           "  <plot>OG plot</plot>\n"
           "  <genre>Documentary</genre>\n  <genre>News</genre>\n"
           "  <premiered>2023-05-01</premiered>\n  <aired>2023-05-01</aired>\n  <year>2023</year>\n"
           "  <thumb preview=\"https://img.example/og.jpg\" "
           "aspect=\"thumb\">https://img.example/og.jpg</thumb>\n"
           "  <art>\n    <poster>https://img.example/og.jpg</poster>\n  </art>\n")},
      // A microdata video's date and name stay; its season is its year.
      {"beside_microdata", Head(microdata + Script(video)),
       Doc(Title("Item name") + "  <season>2021</season>\n  <premiered>2021-02-03</premiered>\n"
                                "  <aired>2021-02-03</aired>\n  <year>2021</year>\n"),
       Doc(Title("Item name") +
           "  <showtitle href=\"https://nightdesk.example/\">Night Desk</showtitle>\n"
           "  <season>2021</season>\n  <episode>12</episode>\n"
           "  <tag>city</tag>\n  <tag>night</tag>\n  <tag>shift</tag>\n"
           "  <plot>Night work.</plot>\n"
           "  <genre>Documentary</genre>\n  <genre>News</genre>\n"
           "  <premiered>2021-02-03</premiered>\n  <aired>2021-02-03</aired>\n  <year>2021</year>\n"
           "  <thumb preview=\"https://img.example/a.jpg\" "
           "aspect=\"thumb\">https://img.example/a.jpg</thumb>\n"
           "  <art>\n    <poster>https://img.example/a.jpg</poster>\n  </art>\n")},
      {"graph", Head(Script(R"({"@context":"https://schema.org","@graph":[
         {"@type":"WebPage","name":"Not this"},
         {"@type":"NewsArticle","headline":"Storm warning","datePublished":"2024-11-30T08:00:00+01:00",
          "image":{"@type":"ImageObject","contentUrl":"https://img.example/storm.jpg"},
          "author":[{"@type":"Person","name":"A. Writer"},{"@type":"Person","name":"B. Writer"}],
          "keywords":["weather"," storm "]}]})")),
       Doc(Title("")),
       Doc(Title("Storm warning") + "  <showtitle>A. Writer</showtitle>\n" +
           "  <season>2024</season>\n  <tag>weather</tag>\n  <tag>storm</tag>\n"
           "  <premiered>2024-11-30</premiered>\n  <aired>2024-11-30</aired>\n  <year>2024</year>\n"
           "  <thumb preview=\"https://img.example/storm.jpg\" "
           "aspect=\"thumb\">https://img.example/storm.jpg</thumb>\n"
           "  <art>\n    <poster>https://img.example/storm.jpg</poster>\n  </art>\n")},
      {"type_list_and_array", Head(Script(R"([{"@type":"Product","name":"Not this"},
                       {"@type":["Thing","http://schema.org/Movie"],"name":"A film","datePublished":"1999-09-09T09:09:09Z"}])")),
       Doc(Title("")),
       Doc(Title("A film") + "  <season>1999</season>\n  <premiered>1999-09-09</premiered>\n  "
                             "<aired>1999-09-09</aired>\n  <year>1999</year>\n")},
      {"tv_episode", Head(Script(R"({"@type":"TVEpisode","name":"Pilot","episodeNumber":1,
         "partOfSeason":{"@type":"TVSeason","seasonNumber":2},
         "partOfSeries":{"@type":"TVSeries","name":"The Show","url":"https://show.example/"},
         "author":"Someone else"})")),
       Doc(Title("")),
       Doc(Title("Pilot") + "  <showtitle href=\"https://show.example/\">The Show</showtitle>\n" +
           "  <season>2</season>\n  <episode>1</episode>\n")},
      // A block that is not JSON is skipped; the next one still counts.
      {"invalid_then_valid",
       Head(Script("{\"@type\":\"Article\",\"headline\":") +
            Script(R"({"@type":"Article","headline":"Second"})")),
       Doc(Title("")), Doc(Title("Second"))},
      // schema.org dates are often the date alone, or a time without seconds.
      {"date_only", Head(Script(R"({"@type":"VideoObject","name":"V","uploadDate":"2023-05-01"})")),
       Doc(Title("")),
       Doc(Title("V") + "  <season>2023</season>\n  <premiered>2023-05-01</premiered>\n  "
                        "<aired>2023-05-01</aired>\n  <year>2023</year>\n")},
      {"no_seconds",
       Head(Script(R"({"@type":"Article","headline":"A","datePublished":"2023-05-01T23:30+0100"})")),
       Doc(Title("")),
       Doc(Title("A") + "  <season>2023</season>\n  <premiered>2023-05-01</premiered>\n  "
                        "<aired>2023-05-01</aired>\n  <year>2023</year>\n")},
      {"not_a_date", Head(Script(R"({"@type":"Article","headline":"A","datePublished":"May 1, 2023"})")),
       Doc(Title("")), Doc(Title("A"))},
      {"other_script",
       Head("<script type=\"text/javascript\">{\"@type\":\"Article\",\"headline\":\"JS\"}</script>"),
       Doc(Title("")), Doc(Title(""))},
  });
}

// Without the flag, the mixed-case "OG:Title", "Description", "KEYWORDS" and "Canonical" are not
// recognised, so the plain document is empty. With it they match regardless of case. Leading and
// trailing white space is trimmed, including the trailing U+3000, while the inner U+2003 stays.
// Microdata values are trimmed only with the flag; a plain run keeps " Yes ".
TEST(Extended, TrimmingAndMetaNameCase) {
  CheckPages({
      {"names",
       Head("<meta property=\"OG:Title\" content=\" \n Spaced\u2003title\u3000\">"
            "<meta name=\"Description\" content=\"\n   A plot.\n\">"
            "<meta name=\"KEYWORDS\" content=\"a, b\">"
            "<link rel=\"Canonical\" href=\"https://x.example/p \">"),
       Doc(Title("")),
       Doc("  <uniqueid type=\"url\">https://x.example/p</uniqueid>\n" + Title("Spaced\u2003title") +
           "  <tag>a</tag>\n  <tag>b</tag>\n  <plot>A plot.</plot>\n")},
      // White space alone is no value: the next key is taken.
      {"blank_value",
       Head("<meta property=\"og:title\" content=\"   \"><meta name=\"twitter:title\" content=\"Second\">"),
       Doc(Title("   ")), Doc(Title("Second"))},
      // Microdata property names keep their case.
      {"itemprop_case",
       Head("<div itemscope itemtype=\"http://schema.org/VideoObject\">"
            "<meta itemprop=\"Name\" content=\"No\"><meta itemprop=\"name\" content=\" Yes \"></div>"),
       Doc(Title(" Yes ")), Doc(Title("Yes"))},
  });
}

TEST(Extended, RelativeAddressesOfALocalPage) {
  const std::string relative =
      "<meta property=\"og:image\" content=\"/img/a.jpg\">" +
      Script(R"({"@type":"VideoObject","author":{"name":"Desk","url":"../shows/desk"}})");
  // Every page image appears three times in the expected output: as the thumb's text, as its
  // preview attribute, and as the poster.
  auto image = [](const std::string& address) {
    return "  <thumb preview=\"" + address + "\" aspect=\"thumb\">" + address + "</thumb>\n" +
           "  <art>\n    <poster>" + address + "</poster>\n  </art>\n";
  };
  CheckPages({
      {"against_og_url",
       Head("<meta property=\"og:url\" content=\"https://news.example/a/b/page\">" + relative),
       Doc("  <uniqueid type=\"url\">https://news.example/a/b/page</uniqueid>\n" + Title("") +
           image("/img/a.jpg")),
       Doc("  <uniqueid type=\"url\">https://news.example/a/b/page</uniqueid>\n" + Title("") +
           "  <showtitle href=\"https://news.example/a/shows/desk\">Desk</showtitle>\n" +
           image("https://news.example/img/a.jpg"))},
      {"protocol_relative",
       Head("<link rel=\"canonical\" href=\"https://news.example/p\">"
            "<meta name=\"twitter:image\" content=\"//img.example/t.jpg\">"),
       Doc("  <uniqueid type=\"url\">https://news.example/p</uniqueid>\n" + Title("") +
           image("//img.example/t.jpg")),
       Doc("  <uniqueid type=\"url\">https://news.example/p</uniqueid>\n" + Title("") +
           image("https://img.example/t.jpg"))},
      // A relative canonical link is the page's address resolved against
      // its absolute og:url; the page's other addresses follow it.
      {"canonical_against_og_url",
       Head("<link rel=\"canonical\" href=\"/c/page\">"
            "<meta property=\"og:url\" content=\"https://news.example/a/b/page?x=1\">" +
            relative),
       Doc("  <uniqueid type=\"url\">/c/page</uniqueid>\n" + Title("") + image("/img/a.jpg")),
       Doc("  <uniqueid type=\"url\">https://news.example/c/page</uniqueid>\n" + Title("") +
           "  <showtitle href=\"https://news.example/shows/desk\">Desk</showtitle>\n" +
           image("https://news.example/img/a.jpg"))},
      {"canonical_against_twitter_url",
       Head("<link rel=\"canonical\" href=\"page\"><meta property=\"og:url\" content=\"/og\">"
            "<meta name=\"twitter:url\" content=\"https://news.example/a/t\">"),
       Doc("  <uniqueid type=\"url\">page</uniqueid>\n" + Title("")),
       Doc("  <uniqueid type=\"url\">https://news.example/a/page</uniqueid>\n" + Title(""))},
      // Without an absolute address of its own, nothing can be resolved.
      {"no_base", Head("<meta property=\"og:url\" content=\"/page\">" + relative),
       Doc("  <uniqueid type=\"url\">/page</uniqueid>\n" + Title("") + image("/img/a.jpg")),
       Doc("  <uniqueid type=\"url\">/page</uniqueid>\n" + Title("") +
           "  <showtitle href=\"../shows/desk\">Desk</showtitle>\n" + image("/img/a.jpg"))},
  });
}

// With the flag, a charset given by meta charset or by http-equiv converts the page to UTF-8.
// Without it, bytes that are not valid UTF-8 come out as U+FFFD whatever the label says. The
// http_equiv plain column is empty only because the plain run reads no title element.
TEST(Extended, LegacyCharsets) {
  // "日本の夜" in Shift_JIS, "Café crème" in windows-1252.
  const std::string sjis = "\x93\xFA\x96\x7B\x82\xCC\x96\xE9";
  // The bytes 0xE9 and 0xE8 here are each followed by an ASCII byte, so they are not valid UTF-8.
  // Each therefore turns into one U+FFFD when the page is not converted.
  const std::string cp1252 = "Caf\xE9 cr\xE8me";
  // An iso-8859-1 label decodes these bytes the same way windows-1252 does. An unknown label
  // behaves like no label at all.
  CheckPages({
      {"meta_charset",
       Head("<meta charset=\"Shift_JIS\"><meta property=\"og:title\" content=\"" + sjis + "\">"),
       Doc(Title("\uFFFD\uFFFD\uFFFD{\uFFFD\u0316\uFFFD")), Doc(Title("日本の夜"))},
      {"http_equiv",
       Head("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
            "<title>" +
            cp1252 + "</title>"),
       Doc(Title("")), Doc(Title("Café crème"))},
      {"latin1_label",
       Head("<meta charset=\"iso-8859-1\"><meta name=\"description\" content=\"" + cp1252 + "\">"),
       Doc(Title("") + "  <plot>Caf\uFFFD cr\uFFFDme</plot>\n"),
       Doc(Title("") + "  <plot>Café crème</plot>\n")},
      // UTF-8 stays UTF-8 whatever the label says.
      {"mislabelled", Head("<meta charset=\"Shift_JIS\"><meta property=\"og:title\" content=\"日本の夜\">"),
       Doc(Title("日本の夜")), Doc(Title("日本の夜"))},
      {"json_in_gbk",
       Head("<meta charset=\"gb2312\">" +
            Script("{\"@type\":\"NewsArticle\",\"headline\":\"\xD0\xC2\xCE\xC5\"}")),
       Doc(Title("")), Doc(Title("新闻"))},
      // Without a declaration the bytes are repaired as before.
      {"undeclared", Head("<meta property=\"og:title\" content=\"" + cp1252 + "\">"),
       Doc(Title("Caf\uFFFD cr\uFFFDme")), Doc(Title("Caf\uFFFD cr\uFFFDme"))},
      {"unknown_label",
       Head("<meta charset=\"x-no-such-charset\"><meta property=\"og:title\" content=\"" + cp1252 + "\">"),
       Doc(Title("Caf\uFFFD cr\uFFFDme")), Doc(Title("Caf\uFFFD cr\uFFFDme"))},
  });
}

// Going by these cases, a run without the flag writes a document only when the head is closed by
// its end tag; every other page here gives kNoDocument. With the flag, the head is taken to end at
// the first body element or at the end of the document. In "storm", the image "/img/storm.jpg" is
// resolved against the canonical link, and the title comes from the element.
TEST(Extended, OmittedHeadTags) {
  // An og:title placed before any body content, so it stays in the head however the head's end is
  // found.
  const std::string og = "<meta property=\"og:title\" content=\"T\">";
  CheckPages({
      {"no_head_tags", "<!DOCTYPE html><html>" + og + "<title>E</title><body><p>text</p></body></html>",
       kNoDocument, Doc(Title("T"))},
      {"no_head_end", "<html><head>" + og + "<body><p>text</p></body></html>", kNoDocument, Doc(Title("T"))},
      // A head that ends where the first body element begins: the div and
      // what follows it are not head.
      {"ended_by_div",
       "<meta charset=\"utf-8\">" + og +
           "<div itemscope itemtype=\"http://schema.org/VideoObject\">"
           "<meta itemprop=\"name\" content=\"Body item\"></div><meta name=\"description\" content=\"late\">",
       kNoDocument, Doc(Title("T"))},
      {"ends_with_document", "<title>Just a title</title>", kNoDocument, Doc(Title("Just a title"))},
      // A head begun with its tag may end with the document too; what was
      // read counts, a title left open as well.
      {"head_to_the_end", "<html><head>" + og + "<title>E</title>\n", kNoDocument, Doc(Title("T"))},
      {"head_to_the_end_title", "<head><meta name=\"description\" content=\"D\"><title>Cut off ", kNoDocument,
       Doc(Title("Cut off") + "  <plot>D</plot>\n")},
      {"head_to_the_end_in_item",
       "<head><div itemscope itemtype=\"http://schema.org/VideoObject\">"
       "<meta itemprop=\"name\" content=\"Open item\">",
       kNoDocument, Doc(Title("Open item"))},
      // With its head tag, a head keeps its microdata as without the flag.
      {"explicit_head_with_item",
       "<html><head>" + og +
           "<div itemscope itemtype=\"http://schema.org/VideoObject\">"
           "<meta itemprop=\"description\" content=\"D\"></div></head>",
       Doc(Title("T") + "  <plot>D</plot>\n"), Doc(Title("T") + "  <plot>D</plot>\n")},
      // The example of the README.
      {"storm",
       "<html><title>Storm over the coast</title>\n<script type=\"application/ld+json\">\n"
       "{\"@type\": \"NewsArticle\", \"datePublished\": \"2024-11-30T08:00:00+01:00\",\n"
       " \"image\": \"/img/storm.jpg\", \"author\": {\"name\": \"Weather desk\"}}\n</script>\n"
       "<link rel=\"canonical\" href=\"https://news.example/storm\">\n<p>The storm ...</p>",
       kNoDocument,
       Doc("  <uniqueid type=\"url\">https://news.example/storm</uniqueid>\n" +
           Title("Storm over the coast") +
           "  <showtitle>Weather desk</showtitle>\n"
           "  <season>2024</season>\n  <premiered>2024-11-30</premiered>\n  <aired>2024-11-30</aired>\n  "
           "<year>2024</year>\n"
           "  <thumb preview=\"https://news.example/img/storm.jpg\" aspect=\"thumb\">"
           "https://news.example/img/storm.jpg</thumb>\n"
           "  <art>\n    <poster>https://news.example/img/storm.jpg</poster>\n  </art>\n")},
      {"nothing_before_body",
       "<html><body>" + Script(R"({"@type":"Article","headline":"In body"})") + "</body></html>", kNoDocument,
       Doc(Title("In body"))},
  });
}

// With the flag, JSON-LD blocks after the head are read while the title or the date is still
// missing. Values found in an earlier block stay: in goes_on_while_incomplete the plot comes from
// the first block and the title and date from the second. Bounds in the cases: 1900 KiB of padding
// is within 2 MiB, 2100 KiB is not. In head_complete the body's plot block is never read, so the
// document has no plot.
TEST(Extended, JSONLDPastTheHead) {
  const std::string dated =
      Script(R"({"@type":"NewsArticle","headline":"H","datePublished":"2022-02-02T02:02:02Z"})");
  const std::string plot = Script(R"({"@type":"NewsArticle","description":"Body plot"})");
  const std::string dated_doc = Title("H") +
                                "  <season>2022</season>\n  <premiered>2022-02-02</premiered>\n  "
                                "<aired>2022-02-02</aired>\n  <year>2022</year>\n";
  const std::string og_title = "<meta property=\"og:title\" content=\"OG\">";
  const std::string micro_date =
      "<div itemscope itemtype=\"http://schema.org/VideoObject\">"
      "<meta itemprop=\"datePublished\" content=\"2021-01-01T00:00:00Z\"></div>";
  const std::string micro_doc = Title("OG") +
                                "  <season>2021</season>\n  <premiered>2021-01-01</premiered>\n"
                                "  <aired>2021-01-01</aired>\n  <year>2021</year>\n";
  // The head is closed and the body starts with a paragraph, so everything passed as `body` lies
  // past the head.
  auto page = [](const std::string& head, const std::string& body) {
    return "<html><head>" + head + "</head><body><p>Text</p>" + body + "</body></html>";
  };
  CheckPages({
      {"body_block", page("", "<div>" + dated + "</div>"), Doc(Title("")), Doc(dated_doc)},
      // Title and date both found in the head: the body is not read.
      {"head_complete", page(og_title + micro_date, plot), Doc(micro_doc), Doc(micro_doc)},
      // Reading stops at the first block that completes title and date.
      {"stops_when_complete", page("", dated + plot), Doc(Title("")), Doc(dated_doc)},
      {"goes_on_while_incomplete", page("", plot + dated), Doc(Title("")),
       Doc(Title("H") +
           "  <season>2022</season>\n  <plot>Body plot</plot>\n  <premiered>2022-02-02</premiered>\n"
           "  <aired>2022-02-02</aired>\n  <year>2022</year>\n")},
      // At most 2 MiB past the head are read.
      {"within_bound", page("", std::string(1900u << 10, 'x') + dated), Doc(Title("")), Doc(dated_doc)},
      {"past_bound", page("", std::string(2100u << 10, 'x') + dated), Doc(Title("")), Doc(Title(""))},
      // A block over 1 MiB is skipped whole, and the next one read.
      {"block_over_cap",
       page("", Script(R"({"@type":"Article","headline":"Big","x":")" + std::string(1u << 20, 'y') + "\"}") +
                    dated),
       Doc(Title("")), Doc(dated_doc)},
      {"script_never_closed",
       page("", "<script type=\"application/ld+json\">{\"@type\":\"Article\",\"headline\":\"X\"}"),
       Doc(Title("")), Doc(Title(""))},
  });
}

// With the flag, when the head holds no title element, the first one in the body is used,
// collapsed and trimmed, and in the page's declared charset. Titles inside svg or math are
// skipped. An element left open at the end of the page still gives its text, and one more than 2
// MiB past the head is never reached.
TEST(Extended, TitleElementPastTheHead) {
  // This is the same page shape as in JSONLDPastTheHead but a separate copy, so changing one does
  // not change the other.
  auto page = [](const std::string& head, const std::string& body) {
    return "<html><head>" + head + "</head><body><p>Text</p>" + body + "</body></html>";
  };
  const std::string dated =
      Script(R"({"@type":"NewsArticle","headline":"H","datePublished":"2022-02-02T02:02:02Z"})");
  // Only the date lines, because the title line depends on the case.
  const std::string date_doc =
      "  <season>2022</season>\n  <premiered>2022-02-02</premiered>\n  <aired>2022-02-02</aired>\n"
      "  <year>2022</year>\n";
  // Gives the plain run a document body of its own, so the plain column shows that the body's
  // title element is ignored without the flag.
  const std::string description = "<meta name=\"description\" content=\"D\">";
  CheckPages({
      {"in_body", page(description, "<title> Product\n page </title>"), Doc(Title("") + "  <plot>D</plot>\n"),
       Doc(Title("Product page") + "  <plot>D</plot>\n")},
      // As on the product pages where it comes after 200 KB of body.
      {"far_in", page("", std::string(210u << 10, 'x') + "<title>Late</title>"), Doc(Title("")),
       Doc(Title("Late"))},
      {"past_bound", page("", std::string(2100u << 10, 'x') + "<title>Too late</title>"), Doc(Title("")),
       Doc(Title(""))},
      // An svg or math title names a picture, not the page.
      {"not_of_a_picture",
       page("", "<svg><g><title>Cart</title></g></svg><math><title>x</title></math><title>Page</title>"),
       Doc(Title("")), Doc(Title("Page"))},
      {"first_only", page("", "<title>First</title><title>Second</title>"), Doc(Title("")),
       Doc(Title("First"))},
      {"head_title_wins", page("<title>Head</title>", "<title>Body</title>"), Doc(Title("")),
       Doc(Title("Head"))},
      // The JSON-LD block gives the title; the element still counts as found.
      {"jsonld_wins", page("", "<title>Element</title>" + dated), Doc(Title("")), Doc(Title("H") + date_doc)},
      {"left_open", "<html><head></head><body><p>Text</p><title>Open", Doc(Title("")), Doc(Title("Open"))},
      {"legacy_charset", page("<meta charset=\"windows-1252\">", "<title>Caf\xE9</title>"), Doc(Title("")),
       Doc(Title("Café"))},
  });
}

// The setting "extended = true" in a file passed with -config has the same effect as the -extended
// flag.
TEST(Extended, ConfigurationFile) {
  TempDir dir;
  dir.Write("p.html", Head("<title>From the element</title>"));
  dir.Write("on.conf", "extended = true\n");
  // The first run has no config and no flag, so only the title element exists and the document's
  // title stays empty.
  auto r = RunVantile({"-quiet", "p.html"}, In(dir));
  EXPECT_EQ(ReadFile(dir.Join("p.nfo")), Doc(Title("")));
  // The p.nfo from the first run is already there, and the second run must rewrite it. The changed
  // title checked below shows that it did.
  r = RunVantile({"-quiet", "-replace", "-config", "on.conf", "p.html"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  // An empty error stream shows that the config key was accepted without any complaint.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir.Join("p.nfo")), Doc(Title("From the element")));
}

// Pages served over loopback HTTP: the page's own address and the charset of
// its response.
class ExtendedWeb : public testing::Test {
 protected:
  // If the server fails to start, the ASSERT stops the test here, before any run is made.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // Registers a GET route on the underlying HTTP server. Each test registers its own routes before
  // it fetches.
  void Serve(const std::string& path, const std::string& body, const std::string& content_type) {
    // The body and content type are captured by value, because the handler is called later on the
    // server's side, after Serve has returned.
    server_->Get(path, [body, content_type](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, content_type);
    });
  }

  // The document written for `path` with -extended, and its file name.
  std::string Fetch(const std::string& path, const std::string& name) {
    // The binary fetches the page itself over HTTP, so the page's own address serves as the base
    // for its relative links.
    auto r = RunVantile({"-quiet", "-extended", server_.URL(path)}, In(dir_));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.err), "");
    // `name` is the file name the binary is expected to derive from the title. Documents from
    // earlier fetches stay in dir_ for the rest of the test.
    return Exists(dir_.Join(name)) ? ReadFile(dir_.Join(name)) : kNoDocument;
  }

  // One server per test, started in SetUp.
  LoopbackServer server_;
  // The working directory of every run in the test.
  TempDir dir_;
};

// Against the served address, the canonical "/news/item" is joined to the server's origin. The
// protocol-relative image takes the page's scheme, "http", unlike the https base used in the
// local-page cases.
TEST_F(ExtendedWeb, AddressesResolveAgainstThePageAddress) {
  Serve("/news/today/item",
        Head("<meta property=\"og:title\" content=\"Item\"><link rel=\"canonical\" href=\"/news/item\">"
             "<meta property=\"og:image\" content=\"//img.example/a.jpg\">"),
        "text/html");
  // The origin that the canonical path is appended to in the expected uniqueid.
  std::string base = server_.URL("");
  EXPECT_EQ(
      Fetch("/news/today/item", "Item.nfo"),
      Doc("  <uniqueid type=\"url\">" + base + "/news/item</uniqueid>\n" + Title("Item") +
          "  <thumb preview=\"http://img.example/a.jpg\" aspect=\"thumb\">http://img.example/a.jpg</thumb>\n"
          "  <art>\n    <poster>http://img.example/a.jpg</poster>\n  </art>\n"));
}

// The charset parameter is given in quotes, and it must still be recognised.
TEST_F(ExtendedWeb, CharsetOfTheResponse) {
  // "東京" in EUC-JP; the response's charset wins over the page's own label.
  Serve("/tokyo", Head("<meta charset=\"Shift_JIS\"><title>\xC5\xEC\xB5\xFE</title>"),
        "text/html; charset=\"EUC-JP\"");
  // The file name comes from the decoded title, with its non-ASCII characters kept.
  EXPECT_EQ(Fetch("/tokyo", "東京.nfo"), Doc(Title("東京")));
}

// The space in each title becomes a hyphen in the file name. No document named untitled.nfo is
// written for pages that carry a title element.
TEST_F(ExtendedWeb, TitleElementNamesTheFile) {
  Serve("/a", Head("<title>First page</title>"), "text/html");
  Serve("/b", Head("<title>Second page</title>"), "text/html");
  EXPECT_EQ(Fetch("/a", "First-page.nfo"), Doc(Title("First page")));
  EXPECT_EQ(Fetch("/b", "Second-page.nfo"), Doc(Title("Second page")));
  EXPECT_FALSE(Exists(dir_.Join("untitled.nfo")));
}

// What a page read further than its head leaves in the cache: a page is
// stored when it was read to its end, and -extended reads on past the head
// while the title or the date is missing.
TEST(ExtendedCache, PagesReadToTheirEndAreStored) {
  // One server for all the cases. Each route counts how many times it was fetched, so the test can
  // tell runs served from the cache apart from runs that went to the server.
  LoopbackServer server;
  ASSERT_TRUE(server.Start());
  // Fetch counts per path. Written by the handlers, and read after the runs.
  std::map<std::string, int> hits;
  std::mutex mutex;
  // `hits` and `mutex` are captured by reference, while each handler keeps its own copy of `path`
  // and `page`.
  auto serve = [&](const std::string& path, const std::string& page) {
    server->Get(path, [&, path, page](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads, so every change to `hits` is made under the lock.
      std::lock_guard lock(mutex);
      ++hits[path];
      // A current Date together with max-age=3600 keeps a stored page fresh for an hour. The
      // second run in each pass therefore finds it fresh, if it was stored at all.
      res.set_header("Date", testing_support::HTTPDateNow());
      res.set_header("Cache-Control", "max-age=3600");
      res.set_content(page, "text/html");
    });
  };
  const std::string titled = "<title>T</title>";
  const std::string dated = Script(R"({"@type":"Article","datePublished":"2022-02-02"})");
  // 64 KiB of body after any block found in it, so a page found in its body is not read to its
  // end.
  const std::string body = "<body>" + std::string(64u << 10, 'x') + "</body>";
  struct Case {
    std::string path;
    std::string page;
    int plain_hits;     // over two runs without the flag
    int extended_hits;  // over two runs with it
  };
  // Two runs per pass: 2 hits means the page was never stored, 1 means the first run stored it.
  // Without the flag, reading stops at the end of the head, so only /unended is ever read to its
  // end.
  const std::vector<Case> cases = {
      // The head has both: reading stops at its end, as without the flag.
      {"/complete", Head(titled + dated) + body, 2, 2},
      // No date: the whole page is read, and stored.
      {"/undated", Head(titled) + body, 2, 1},
      // Found in the body: reading stops there, 64 KiB before the end.
      {"/found", Head(titled) + dated + body, 2, 2},
      // Found in the last block of the page: what remains comes with it.
      {"/found_late",
       "<html><head>" + titled + "</head><body>" + std::string(64u << 10, 'x') + dated + "</body>", 2, 1},
      // Over 2 MiB past the head: never read to the end.
      {"/long", Head(titled) + "<body>" + std::string(2100u << 10, 'x') + "</body>", 2, 2},
      // A head that runs to the end: read whole either way.
      {"/unended", "<html><head>" + titled + std::string(64u << 10, ' '), 1, 1},
  };
  // The routes are registered once, for both passes.
  for (const Case& c : cases) serve(c.path, c.page);
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "with -extended" : "without the flag");
    // A fresh directory per pass, and with it a fresh cache, so nothing stored without the flag is
    // reused by the runs with it.
    TempDir dir;
    // Resets the counts so they cover only the current pass.
    hits.clear();
    for (int run = 0; run < 2; ++run) {
      for (const Case& c : cases) {
        // -replace lets the second run rewrite the document from the first. The cache lives inside
        // this pass's directory.
        std::vector<std::string> args = {"-quiet", "-replace", "-cache", dir.Join("cache"),
                                         server.URL(c.path)};
        // Puts the flag in front of the other arguments.
        if (extended) args.insert(args.begin(), "-extended");
        // Each run's result is ignored; only the fetch counts are checked.
        RunVantile(args, In(dir));
      }
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      // Taken because `hits` is written on the server's threads.
      std::lock_guard lock(mutex);
      EXPECT_EQ(hits[c.path], extended ? c.extended_hits : c.plain_hits);
    }
  }
}

}  // namespace

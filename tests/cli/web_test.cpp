// Web pages, local and served over loopback HTTP, turned into documents by
// the built binary.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::HTTPDateNow;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// Every expected document starts with this declaration, so each expected value below is built by
// appending to it.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

// This page offers competing sources for most fields, and kRichDocument shows which one wins. The
// itemprop name and description win over the og: and twitter: ones, and og:image wins over
// twitter:image. The <title> element and the body are never used. Tags come from og:video:tag and
// from the comma-split, trimmed keywords, so "  late shift " becomes "late shift".
const char kRichPage[] = R"(<!DOCTYPE html>
<html><head>
<meta charset="utf-8">
<title>Night Desk &ndash; ignored</title>
<meta property="og:site_name" content="Night Desk">
<meta property="og:title" content="Episode 12: The Long Shift">
<meta name="twitter:title" content="Twitter title">
<meta property="og:description" content="Root plot &amp; more">
<meta name="twitter:image" content="https://img.example/twitter.jpg">
<meta property="og:image" content="https://img.example/12.jpg?w=1&amp;h=2">
<meta property="og:video:tag" content="news">
<meta name="keywords" content="news, city,  late shift ">
<link rel="canonical" href="https://www.nightdesk.example/episodes/12">
<div itemscope itemtype="http://schema.org/VideoObject">
  <meta itemprop="identifier" content="nd-0012">
  <meta itemprop="name" content="The Long Shift">
  <meta itemprop="description" content="The newsroom stays open while the city sleeps.">
  <meta itemprop="genre" content="Documentary">
  <meta itemprop="genre" content="News">
  <meta itemprop="datePublished" content="2023-05-01T23:30:00-05:00">
  <span itemprop="author" itemscope itemtype="http://schema.org/Person">
    <meta itemprop="name" content="Night Desk">
    <link itemprop="url" href="https://www.nightdesk.example/">
  </span>
</div>
</head><body><p>Not read.</p></body></html>
)";

// The expected result for kRichPage, in the exact element order the binary writes. The "&amp;" in
// the image address is decoded when the page is read and escaped again when the document is
// written. The datePublished of 23:30 at -05:00 is 04:30 UTC on 2023-05-02, yet the document keeps
// the page's own date, 2023-05-01. The season is that year, 2023.
const std::string kRichDocument =
    std::string(kDeclaration) +
    "<episodedetails>\n"
    "  <uniqueid type=\"nightdesk\" default=\"true\">nd-0012</uniqueid>\n"
    "  <uniqueid type=\"url\">https://www.nightdesk.example/episodes/12</uniqueid>\n"
    "  <title>The Long Shift</title>\n"
    "  <showtitle href=\"https://www.nightdesk.example/\">Night Desk</showtitle>\n"
    "  <season>2023</season>\n"
    "  <tag>news</tag>\n"
    "  <tag>city</tag>\n"
    "  <tag>late shift</tag>\n"
    "  <plot>The newsroom stays open while the city sleeps.</plot>\n"
    "  <genre>Documentary</genre>\n"
    "  <genre>News</genre>\n"
    "  <premiered>2023-05-01</premiered>\n"
    "  <aired>2023-05-01</aired>\n"
    "  <year>2023</year>\n"
    "  <thumb preview=\"https://img.example/12.jpg?w=1&amp;h=2\" aspect=\"thumb\">"
    "https://img.example/12.jpg?w=1&amp;h=2</thumb>\n"
    "  <art>\n"
    "    <poster>https://img.example/12.jpg?w=1&amp;h=2</poster>\n"
    "  </art>\n"
    "</episodedetails>\n";

// A page with no recognised metadata still yields a document, with an empty title element rather
// than none.
const std::string kEmptyDocument = std::string(kDeclaration) +
                                   "<episodedetails>\n"
                                   "  <title></title>\n"
                                   "</episodedetails>\n";

// The title and plot are pasted in unescaped, so callers that want entities write them themselves,
// as "Caf&eacute;" does. An empty plot adds no description tag.
std::string TitledPage(const std::string& title, const std::string& plot = "") {
  std::string head = "<html><head><meta property=\"og:title\" content=\"" + title + "\">";
  if (!plot.empty()) head += "<meta name=\"description\" content=\"" + plot + "\">";
  return head + "</head><body></body></html>";
}

// The expected document for TitledPage with the same arguments. The plot element appears only when
// a plot is given, matching the page.
std::string TitledDocument(const std::string& title, const std::string& plot = "") {
  std::string doc = std::string(kDeclaration) + "<episodedetails>\n  <title>" + title + "</title>\n";
  if (!plot.empty()) doc += "  <plot>" + plot + "</plot>\n";
  return doc + "</episodedetails>\n";
}

// Local pages are written beside their input under the input's name with the extension swapped,
// for both .html and .htm. No "filename" line is logged for them.
TEST(WebLocal, RichPageAndPageWithoutMetadata) {
  TempDir dir;
  dir.Write("rich.html", kRichPage);
  // The head closes before the meta tag, so the body's meta is never read and the <title> alone
  // gives nothing. The result is kEmptyDocument.
  dir.Write("plain.htm",
            "<html><head><title>Only a title</title></head><body><meta name=\"x\" content=\"y\">");
  auto r = RunVantile({"rich.html", "plain.htm"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local html: \"rich.html\"\n"
            "vantile: [nfo] wrote: \"rich.nfo\"\n"
            "vantile: [arg] local html: \"plain.htm\"\n"
            "vantile: [nfo] wrote: \"plain.nfo\"\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir.Join("rich.nfo")), kRichDocument);
  EXPECT_EQ(ReadFile(dir.Join("plain.nfo")), kEmptyDocument);
}

// The head is never closed, so reading stops with an error and no document is written. The exit
// status stays 0, and -quiet drops the info lines but not the error line on stderr.
TEST(WebLocal, HeadThatNeverEndsWritesNothing) {
  TempDir dir;
  dir.Write("open.html", "<html><head><meta property=\"og:title\" content=\"Never\"><body>text");
  auto r = RunVantile({"-quiet", "open.html"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(StripLogTimes(r.err), "[error] HTML: \"open.html\": unexpected EOF\n");
  EXPECT_FALSE(Exists(dir.Join("open.nfo")));
}

// A loopback server for the duration of one test.
class WebServer : public testing::Test {
 protected:
  // Each test gets a started server and a fresh working directory in dir_.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // The handler captures status and body by value. An empty body sets no content, which is how the
  // 204 and 501 cases answer with nothing.
  void Serve(const std::string& path, int status, const std::string& body) {
    server_->Get(path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!body.empty()) res.set_content(body, "text/html; charset=utf-8");
    });
  }

  std::string URL(const std::string& path) const { return server_.URL(path); }

  // The info lines of taking up one address and fetching it once.
  std::string Fetched(const std::string& path) const {
    // Both lines show the address exactly as given, so any change to how URLs are logged must keep
    // them identical.
    return "vantile: [arg] URL: \"" + URL(path) + "\"\nvantile: [http] get: " + URL(path) + "\n";
  }

  LoopbackServer server_;
  TempDir dir_;
};

TEST_F(WebServer, RichPageNamedFromItsTitle) {
  Serve("/rich", 200, kRichPage);
  // Fetched pages have no input file to take a name from, so the name is made from the title, "The
  // Long Shift" giving "The-Long-Shift.nfo" in the working directory.
  auto r = RunVantile({URL("/rich")}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), Fetched("/rich") +
                                      "vantile: [nfo] filename: \"The-Long-Shift.nfo\"\n"
                                      "vantile: [nfo] wrote: \"The-Long-Shift.nfo\"\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir_.Join("The-Long-Shift.nfo")), kRichDocument);
}

TEST_F(WebServer, FileNamesFromTitles) {
  struct Case {
    std::string path, page, name, document;
  } cases[] = {
      {"/pilot", TitledPage("Episode 1: Pilot"), "Episode-1--Pilot.nfo", TitledDocument("Episode 1: Pilot")},
      {"/cafe", TitledPage("Caf&eacute; &frac12;"), "Café-½.nfo", TitledDocument("Café ½")},
      {"/spaces", TitledPage("   "), "---.nfo", TitledDocument("   ")},
      {"/none", "<html><head><title>Not a title</title></head></html>", "untitled.nfo", kEmptyDocument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case registers a new path on the same server, and all cases share dir_, so distinct
    // names keep the cases from reading each other's output.
    Serve(c.path, 200, c.page);
    auto r = RunVantile({URL(c.path)}, In(dir_));
    EXPECT_EQ(StripLogTimes(r.out), Fetched(c.path) + "vantile: [nfo] filename: \"" + c.name +
                                        "\"\nvantile: [nfo] wrote: \"" + c.name + "\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir_.Join(c.name)), c.document);
  }
}

TEST_F(WebServer, SameTitleTwiceOverwrites) {
  Serve("/one", 200, TitledPage("Same", "first"));
  Serve("/two", 200, TitledPage("Same", "second"));
  // Both fetches map to "Same.nfo". The existing file and then the first fetch's document are
  // overwritten without a warning, leaving only the second plot.
  dir_.Write("Same.nfo", "older");
  auto r = RunVantile({URL("/one"), URL("/two")}, In(dir_));
  EXPECT_EQ(StripLogTimes(r.out), Fetched("/one") +
                                      "vantile: [nfo] filename: \"Same.nfo\"\n"
                                      "vantile: [nfo] wrote: \"Same.nfo\"\n" +
                                      Fetched("/two") +
                                      "vantile: [nfo] filename: \"Same.nfo\"\n"
                                      "vantile: [nfo] wrote: \"Same.nfo\"\n");
  EXPECT_EQ(ReadFile(dir_.Join("Same.nfo")), TitledDocument("Same", "second"));
}

TEST_F(WebServer, FailuresWriteNothing) {
  // 5xx answers other than 501 are retried with real waits, so a code of 4xx
  // without a registered reason phrase stands in for one.
  struct Case {
    std::string path;
    int status;
    std::string body, line, error;
  } cases[] = {
      {"/missing", 404, "<html><head></head></html>", "vantile: [http] status: 404 / Not Found\n",
       "http error"},
      {"/odd", 499, "<html><head></head></html>", "vantile: [http] status: 499 / \n", "http error"},
      {"/unimplemented", 501, "", "vantile: [http] status: 501 / Not Implemented\n", "http error"},
      {"/empty", 204, "", "", "unexpected EOF"},
      {"/open", 200, "<html><head><meta property=\"og:title\" content=\"x\">", "", "unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh directory per case, so the checks below prove this case wrote nothing.
    TempDir cwd;
    Serve(c.path, c.status, c.body);
    auto r = RunVantile({URL(c.path)}, In(cwd));
    EXPECT_EQ(r.exit_status, 0);
    // The fetch lines are logged even on failure. A 499 has no reason phrase, so its status line
    // ends after "/ ".
    EXPECT_EQ(StripLogTimes(r.out), Fetched(c.path) + c.line);
    EXPECT_EQ(StripLogTimes(r.err), "[error] URL: \"" + URL(c.path) + "\": " + c.error + "\n");
    // These are the only names a document could get here: untitled for pages with no og:title, and
    // x for /open's title.
    EXPECT_FALSE(Exists(cwd.Join("untitled.nfo")));
    EXPECT_FALSE(Exists(cwd.Join("x.nfo")));
  }
}

TEST_F(WebServer, BodyLeftUnreadIsNotCached) {
  // Fresh for an hour, but the reader stops at the end of the head and never
  // reaches the end of the body, so nothing is stored and the second run asks
  // the server again.
  std::atomic<int> hits = 0;
  // The handler runs on the server's thread while the test reads hits, hence the atomic.
  server_->Get("/long", [&hits](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_header("Cache-Control", "max-age=3600");
    // A Date of now together with max-age=3600 makes the answer fresh for an hour, so only its
    // incomplete reading can explain the second fetch.
    res.set_header("Date", HTTPDateNow());
    // 4 << 20 is 4194304 blanks after the head, a body the reader never reaches the end of.
    res.set_content(TitledPage("Long") + std::string(4 << 20, ' '), "text/html");
  });
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    auto r = RunVantile({URL("/long")}, In(dir_));
    EXPECT_EQ(StripLogTimes(r.out), Fetched("/long") +
                                        "vantile: [nfo] filename: \"Long.nfo\"\n"
                                        "vantile: [nfo] wrote: \"Long.nfo\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir_.Join("Long.nfo")), TitledDocument("Long"));
  }
  EXPECT_EQ(hits, 2);
}

}  // namespace

namespace {

// The name's stem may take 251 bytes, and cutting keeps whole UTF-8 characters. So 300 "a" become
// 251, while 200 two-byte "é" (400 bytes) become 125 of them, because 126 would need 252 bytes.
TEST_F(WebServer, LongTitlesAreCutToFitTheFileSystem) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string longA(300, 'a');
  std::string longE;
  for (int i = 0; i < 200; ++i) longE += e;
  std::string fits(251, 'f');  // with ".nfo", exactly the usual 255-byte limit
  std::string cutE;
  for (int i = 0; i < 125; ++i) cutE += e;  // 250 bytes: one more é would not fit
  struct Case {
    std::string path, title, name;
  } cases[] = {
      {"/ascii", longA, std::string(251, 'a') + ".nfo"},
      {"/accents", longE, cutE + ".nfo"},
      {"/fits", fits, fits + ".nfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Serve(c.path, 200, TitledPage(c.title));
    auto r = RunVantile({URL(c.path)}, In(dir_));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.out), Fetched(c.path) + "vantile: [nfo] filename: \"" + c.name +
                                        "\"\nvantile: [nfo] wrote: \"" + c.name + "\"\n");
    EXPECT_EQ(r.err, "");
    // The document keeps the whole title.
    EXPECT_EQ(ReadFile(dir_.Join(c.name)), TitledDocument(c.title));
  }
}

// The password is replaced by "xxxxx" in every log line, both when the address parses and when it
// does not. The first checks look for the raw password anywhere in either stream before times are
// stripped.
TEST_F(WebServer, PasswordsAreHiddenWhateverTheyHold) {
  Serve("/missing", 404, "<html><head></head></html>");
  const std::string host = "127.0.0.1:" + std::to_string(server_.port());
  const std::string redacted = "http://alice:xxxxx@" + host + "/missing";
  struct Case {
    std::string name, url;
  } cases[] = {
      {"blank", "http://alice:s3cr3t two@" + host + "/missing"},
      {"quote", "http://alice:s3cr3t\"q@" + host + "/missing"},
      {"at sign", "http://alice:s3cr3t@x@" + host + "/missing"},
      {"escaped at sign", "http://alice:s3cr3t%40x@" + host + "/missing"},
      {"non-ASCII", "http://alice:s3cr3t-p\xC3\xA4ss\xE2\x82\xAC@" + host + "/missing"},
      {"blank, address refused by the parser", "http://alice:s3cr3t two@" + host + ":x/missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir cwd;
    auto r = RunVantile({c.url}, In(cwd));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    std::string out = StripLogTimes(r.out);
    std::string err = StripLogTimes(r.err);
    // The ":x" port makes the address unparsable, so the run stops after the argument line with a
    // parse error that still shows only the redacted form.
    if (c.name.starts_with("blank, address")) {
      std::string bad = "http://alice:xxxxx@" + host + ":x/missing";
      EXPECT_EQ(out, "vantile: [arg] URL: \"" + bad + "\"\n");
      EXPECT_TRUE(err.starts_with("[error] URL: \"" + bad + "\": parse \"" + bad + "\": ")) << err;
    } else if (c.name == "at sign") {
      // Not a valid address: the parser stops at the second "@".
      EXPECT_EQ(out, "vantile: [arg] URL: \"" + redacted + "\"\n");
      EXPECT_TRUE(err.starts_with("[error] URL: \"" + redacted + "\": parse \"" + redacted + "\": ")) << err;
    } else {
      // Every address that parses reaches the server's 404 and is logged redacted in each of its
      // three lines.
      EXPECT_EQ(out, "vantile: [arg] URL: \"" + redacted + "\"\nvantile: [http] get: " + redacted +
                         "\nvantile: [http] status: 404 / Not Found\n");
      EXPECT_EQ(err, "[error] URL: \"" + redacted + "\": http error\n");
    }
  }
}

}  // namespace

// Media files turned into documents by the built binary: the tags alone, and
// the tags merged with the web page that their comment names.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::Mp4Item;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// The XML declaration that every expected document in this file begins with, byte for byte.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

// An MP4 file as encoders write it: media data first, then the movie atom
// with its iTunes-style metadata items.
std::string Mp4(const std::vector<Mp4Item>& items) {
  // The 256 bytes of media data placed before the movie atom make the reader find the metadata
  // after other content rather than right after the file type atom.
  return testing_support::Ftyp() + testing_support::Atom("mdat", std::string(256, 'm')) +
         testing_support::Moov(items);
}

// A loopback server for the duration of one test.
class EmbeddedWithPage : public testing::Test {
 protected:
  // An ASSERT in SetUp ends the test before its body runs, so no test below talks to a server that
  // failed to start; each test adds its own routes afterwards with Serve.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // Answers GET on `path` with the given status and body; the body goes out as UTF-8 HTML even for
  // error statuses.
  void Serve(const std::string& path, int status, const std::string& body) {
    // Status and body are captured by value, so the handler keeps working after the caller's
    // arguments are gone.
    server_->Get(path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/html; charset=utf-8");
    });
  }

  // The address of `path` on this server, in the form the binary is expected to log and store.
  std::string URL(const std::string& path) const { return server_.URL(path); }

  LoopbackServer server_;
  TempDir dir_;
};

// The page's og:title and og:description take the title and plot, while the show and the date come
// only from the tags; the bracketed "ab12" in the file name becomes a second uniqueid.
TEST_F(EmbeddedWithPage, PageValuesWinAndTagsFillTheGaps) {
  Serve("/ep/1", 200,
        "<html><head>"
        "<meta property=\"og:title\" content=\"Web Title\">"
        "<meta property=\"og:description\" content=\"Web plot\">"
        "<link rel=\"canonical\" href=\"https://www.example.com/ep/1\">"
        "</head><body></body></html>");
  // The comment's scheme in capitals: the address is still taken, and
  // fetched in its canonical form.
  dir_.Write("Pilot [ab12].mp4",
             Mp4({{"\251nam", "Tag Title"},
                  {"\251ART", "Tag Show"},
                  {"\251day", "20230501"},
                  {"\251cmt", "HTTP://127.0.0.1:" + std::to_string(server_.port()) + "/ep/1"}}));
  auto r = RunVantile({"Pilot [ab12].mp4"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
  // Two sources merged is what tells a successful page fetch apart from the tag-only runs below.
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"Pilot [ab12].mp4\"\n"
            "vantile: [embedded] URL: \"" +
                URL("/ep/1") +
                "\"\n"
                "vantile: [http] get: " +
                URL("/ep/1") +
                "\n"
                "vantile: [nfo] merged 2 sources\n"
                "vantile: [nfo] wrote: \"Pilot [ab12].nfo\"\n");
  EXPECT_EQ(r.err, "");
  // The date tag 20230501 is expanded into season 2023, premiered, aired and year; the url
  // uniqueid is the page's canonical link, not the address that was fetched.
  EXPECT_EQ(ReadFile(dir_.Join("Pilot [ab12].nfo")),
            std::string(kDeclaration) +
                "<episodedetails>\n"
                "  <uniqueid type=\"url\">https://www.example.com/ep/1</uniqueid>\n"
                "  <uniqueid type=\"filename\">ab12</uniqueid>\n"
                "  <title>Web Title</title>\n"
                "  <showtitle>Tag Show</showtitle>\n"
                "  <season>2023</season>\n"
                "  <plot>Web plot</plot>\n"
                "  <premiered>2023-05-01</premiered>\n"
                "  <aired>2023-05-01</aired>\n"
                "  <year>2023</year>\n"
                "</episodedetails>\n");
}

// A page that answers 404 still counts as a run that succeeded: exit status 0, with the HTTP
// failure reported on stderr.
TEST_F(EmbeddedWithPage, FailedPageLeavesTheTagsAlone) {
  Serve("/gone", 404, "<html><head><meta property=\"og:title\" content=\"Not Found\"></head></html>");
  dir_.Write("clip.mp4",
             Mp4({{"\251nam", "Tag Title"}, {"\251day", "2023-05-01"}, {"\251cmt", URL("/gone")}}));
  auto r = RunVantile({"clip.mp4"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
  // There is no "merged" line, because only the tags made it into the document.
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"clip.mp4\"\n"
            "vantile: [embedded] URL: \"" +
                URL("/gone") +
                "\"\n"
                "vantile: [http] get: " +
                URL("/gone") +
                "\n"
                "vantile: [http] status: 404 / Not Found\n"
                "vantile: [nfo] wrote: \"clip.nfo\"\n");
  EXPECT_EQ(StripLogTimes(r.err), "[error] URL: \"clip.mp4\": http error\n");
  // The comment's address is still recorded as the url uniqueid, and the dashed date "2023-05-01"
  // yields only the season here. No filename uniqueid appears, since "clip.mp4" has no bracketed
  // part.
  EXPECT_EQ(ReadFile(dir_.Join("clip.nfo")), std::string(kDeclaration) + "<episodedetails>\n" +
                                                 "  <uniqueid type=\"url\">" + URL("/gone") +
                                                 "</uniqueid>\n" +
                                                 "  <title>Tag Title</title>\n"
                                                 "  <season>2023</season>\n"
                                                 "</episodedetails>\n");
}

// An encoder's Matroska file whose address tag (`old_address`) is swapped
// for an address of this server, of the same length so that no element
// size changes; gives the path of the page.
std::string PointAtServer(std::string& bytes, const std::string& old_address, int port) {
  std::string prefix = "http://127.0.0.1:" + std::to_string(port) + "/";
  std::string path = "/" + std::string(old_address.size() - prefix.size(), 'p');
  auto at = bytes.find(old_address);
  EXPECT_NE(at, std::string::npos);
  // Only the first occurrence is replaced; the leading "/" of `path` is dropped because the prefix
  // already ends with one.
  bytes.replace(at, old_address.size(), prefix + path.substr(1));
  // Returned with its leading slash so it can be passed straight to Serve and URL.
  return path;
}

TEST_F(EmbeddedWithPage, WebmCommentNamesThePage) {
  // The fixture's own tags provide the show "Night Shift" and the 2023-05-01 date that appear in
  // the expected document.
  std::string webm = ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/media/pilot [ab12].webm");
  // Rewriting happens before Serve because the route name depends on the port, and the port is
  // only known once the server is running.
  std::string path = PointAtServer(webm, "https://example.com/watch/pilot", server_.port());
  Serve(path, 200,
        "<html><head>"
        "<meta property=\"og:title\" content=\"Web Title\">"
        "<meta property=\"og:description\" content=\"Web plot\">"
        "</head><body></body></html>");
  dir_.Write("pilot [ab12].webm", webm);
  auto r = RunVantile({"pilot [ab12].webm"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"pilot [ab12].webm\"\n"
            "vantile: [embedded] URL: \"" +
                URL(path) + "\"\nvantile: [http] get: " + URL(path) +
                "\n"
                "vantile: [nfo] merged 2 sources\n"
                "vantile: [nfo] wrote: \"pilot [ab12].nfo\"\n");
  EXPECT_EQ(r.err, "");
  // Unlike the MP4 case, the url uniqueid is the fetched address itself, because this page has no
  // canonical link.
  EXPECT_EQ(ReadFile(dir_.Join("pilot [ab12].nfo")), std::string(kDeclaration) +
                                                         "<episodedetails>\n"
                                                         "  <uniqueid type=\"url\">" +
                                                         URL(path) +
                                                         "</uniqueid>\n"
                                                         "  <uniqueid type=\"filename\">ab12</uniqueid>\n"
                                                         "  <title>Web Title</title>\n"
                                                         "  <showtitle>Night Shift</showtitle>\n"
                                                         "  <season>2023</season>\n"
                                                         "  <plot>Web plot</plot>\n"
                                                         "  <premiered>2023-05-01</premiered>\n"
                                                         "  <aired>2023-05-01</aired>\n"
                                                         "  <year>2023</year>\n"
                                                         "</episodedetails>\n");
}

// The page address only in PURL, the title only in the segment's info, as
// ffmpeg writes them; the page is gone, so the tags stand alone.
TEST_F(EmbeddedWithPage, MatroskaPurlAlone) {
  // The fixture carries the title "Purl Only", the show "Day Shift" and the 2019-07-04 date.
  std::string mkv = ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/media/purl.mkv");
  std::string path = PointAtServer(mkv, "https://example.com/watch/purl", server_.port());
  // A failing page leaves the document to the tags, as in FailedPageLeavesTheTagsAlone, but here
  // the date also gives premiered, aired and year.
  Serve(path, 404, "<html><head><meta property=\"og:title\" content=\"Not Found\"></head></html>");
  dir_.Write("purl.mkv", mkv);
  auto r = RunVantile({"purl.mkv"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"purl.mkv\"\n"
            "vantile: [embedded] URL: \"" +
                URL(path) + "\"\nvantile: [http] get: " + URL(path) +
                "\n"
                "vantile: [http] status: 404 / Not Found\n"
                "vantile: [nfo] wrote: \"purl.nfo\"\n");
  EXPECT_EQ(StripLogTimes(r.err), "[error] URL: \"purl.mkv\": http error\n");
  EXPECT_EQ(ReadFile(dir_.Join("purl.nfo")), std::string(kDeclaration) + "<episodedetails>\n" +
                                                 "  <uniqueid type=\"url\">" + URL(path) +
                                                 "</uniqueid>\n"
                                                 "  <title>Purl Only</title>\n"
                                                 "  <showtitle>Day Shift</showtitle>\n"
                                                 "  <season>2019</season>\n"
                                                 "  <premiered>2019-07-04</premiered>\n"
                                                 "  <aired>2019-07-04</aired>\n"
                                                 "  <year>2019</year>\n"
                                                 "</episodedetails>\n");
}

// Each bad argument is reported and skipped, yet the run still exits 0 and goes on to the next
// argument.
TEST(Embedded, UnreadableMediaWritesNothing) {
  TempDir dir;
  dir.Write("notes [ab12].mp4", "not a video\n");
  // The space makes the comment an invalid URL; the title alone still produces a document.
  dir.Write("bad comment.mp4", Mp4({{"\251nam", "Kept"}, {"\251cmt", "https://example.com/a b"}}));
  auto r = RunVantile({"notes [ab12].mp4", "missing.mp4", "bad comment.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"notes [ab12].mp4\"\n"
            "vantile: [arg] local media: \"missing.mp4\"\n"
            "vantile: [arg] local media: \"bad comment.mp4\"\n"
            "vantile: [comment] expect url: parse \"https://example.com/a b\": invalid character \" \" at "
            "offset 21\n"
            "vantile: [nfo] wrote: \"bad comment.nfo\"\n");
  // A file that exists but has no readable tags gets "no tags found", while a missing file reports
  // the error from opening it.
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] Embedded: \"notes [ab12].mp4\": no tags found\n"
            "[error] Embedded: \"missing.mp4\": open missing.mp4: No such file or directory\n");
  // The bracketed id in the file name is not enough on its own to make a document.
  EXPECT_FALSE(Exists(dir.Join("notes [ab12].nfo")));
  EXPECT_FALSE(Exists(dir.Join("missing.nfo")));
  EXPECT_EQ(ReadFile(dir.Join("bad comment.nfo")), std::string(kDeclaration) +
                                                       "<episodedetails>\n"
                                                       "  <title>Kept</title>\n"
                                                       "</episodedetails>\n");
}

}  // namespace

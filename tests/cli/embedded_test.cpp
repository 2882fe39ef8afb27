// Media files turned into documents by the built binary: the tags alone, and
// the tags merged with the web page that their comment names.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

std::string Atom(const std::string& type, const std::string& payload) {
  auto size = static_cast<std::uint32_t>(8 + payload.size());
  return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                     static_cast<char>(size >> 8), static_cast<char>(size)} +
         type + payload;
}

// An MP4 file as encoders write it: media data first, then the movie atom
// with its iTunes-style metadata items (UTF-8 data atoms).
std::string Mp4(const std::vector<std::pair<std::string, std::string>>& items) {
  const std::string zero4(4, '\0');
  std::string ilst;
  for (const auto& [name, text] : items) {
    ilst += Atom(name, Atom("data", std::string("\0\0\0\1", 4) + zero4 + text));
  }
  std::string hdlr = Atom("hdlr", zero4 + zero4 + "mdirappl" + std::string(9, '\0'));
  std::string meta = Atom("meta", zero4 + hdlr + Atom("ilst", ilst));
  return Atom("ftyp", "isom" + std::string("\0\0\2\0", 4) + "isomiso2mp41") +
         Atom("mdat", std::string(256, 'm')) + Atom("moov", Atom("udta", meta));
}

RunOptions In(const TempDir& dir) {
  RunOptions o;
  o.cwd = dir.path();
  return o;
}

// A loopback server for the duration of one test.
class EmbeddedWithPage : public testing::Test {
 protected:
  void SetUp() override {
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void Serve(const std::string& path, int status, const std::string& body) {
    server_.Get(path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/html; charset=utf-8");
    });
  }

  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  TempDir dir_;
};

TEST_F(EmbeddedWithPage, PageValuesWinAndTagsFillTheGaps) {
  Serve("/ep/1", 200,
        "<html><head>"
        "<meta property=\"og:title\" content=\"Web Title\">"
        "<meta property=\"og:description\" content=\"Web plot\">"
        "<link rel=\"canonical\" href=\"https://www.example.com/ep/1\">"
        "</head><body></body></html>");
  // The comment's scheme in capitals: the address is still taken, and
  // fetched in its canonical form.
  dir_.Write("Pilot [ab12].mp4", Mp4({{"\251nam", "Tag Title"},
                                      {"\251ART", "Tag Show"},
                                      {"\251day", "20230501"},
                                      {"\251cmt", "HTTP://127.0.0.1:" + std::to_string(port_) + "/ep/1"}}));
  auto r = RunVantile({"Pilot [ab12].mp4"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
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

TEST_F(EmbeddedWithPage, FailedPageLeavesTheTagsAlone) {
  Serve("/gone", 404, "<html><head><meta property=\"og:title\" content=\"Not Found\"></head></html>");
  dir_.Write("clip.mp4",
             Mp4({{"\251nam", "Tag Title"}, {"\251day", "2023-05-01"}, {"\251cmt", URL("/gone")}}));
  auto r = RunVantile({"clip.mp4"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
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
  EXPECT_EQ(ReadFile(dir_.Join("clip.nfo")), std::string(kDeclaration) + "<episodedetails>\n" +
                                                 "  <uniqueid type=\"url\">" + URL("/gone") +
                                                 "</uniqueid>\n" +
                                                 "  <title>Tag Title</title>\n"
                                                 "  <season>2023</season>\n"
                                                 "</episodedetails>\n");
}

TEST(Embedded, UnreadableMediaWritesNothing) {
  TempDir dir;
  dir.Write("notes [ab12].mp4", "not a video\n");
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
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] Embedded: \"notes [ab12].mp4\": no tags found\n"
            "[error] Embedded: \"missing.mp4\": open missing.mp4: No such file or directory\n");
  EXPECT_FALSE(Exists(dir.Join("notes [ab12].nfo")));
  EXPECT_FALSE(Exists(dir.Join("missing.nfo")));
  EXPECT_EQ(ReadFile(dir.Join("bad comment.nfo")), std::string(kDeclaration) +
                                                       "<episodedetails>\n"
                                                       "  <title>Kept</title>\n"
                                                       "</episodedetails>\n");
}

}  // namespace

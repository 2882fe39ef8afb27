// -sidecar through the built binary: files tagged by ffmpeg the way a
// download tool's embedding step tags them, beside the JSON record that tool
// writes (or, for Matroska, attaches), and a loopback server standing in for
// the page the tags name, counting what it is asked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/matroska_builder.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
// The address ffmpeg wrote into the fixtures' comment (and Matroska's PURL).
const std::string kTaggedAddress = "https://example.com/watch/ep0001";

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/media/" + name);
}

// A record as the download tool writes it for an episode of a series site:
// the fields in its order, Unicode escaped and not, floats and nulls, and
// `formats` entries (about 1 KB each) making up most of the bytes.
std::string InfoJson(int formats) {
  std::string json =
      "{\"id\": \"p0wood\", \"title\": \"Series 1 Ep 1 Wood For The Trees\", "
      "\"formats\": [";
  for (int i = 0; i < formats; ++i) {
    if (i > 0) json += ", ";
    json += "{\"format_id\": \"hls-" + std::to_string(i) +
            "\", \"title\": \"not this one\", \"url\": \"https://cdn.example.com/" + std::string(700, 'x') +
            "\", \"tbr\": 1234.567, \"fps\": 25.0, \"vcodec\": \"avc1.64001F\", \"acodec\": null, "
            "\"http_headers\": {\"User-Agent\": \"Mozilla/5.0\", \"Accept-Language\": \"en-us,en;q=0.5\"}, "
            "\"fragments\": [{\"duration\": 3.84, \"path\": \"seg-1.ts\"}], \"preference\": -10, "
            "\"has_drm\": false, \"description\": null}";
  }
  json +=
      "], \"thumbnails\": [{\"url\": \"https://img.example.com/small.jpg\", \"width\": 192}], "
      "\"thumbnail\": \"https://img.example.com/p0wood.jpg\", "
      "\"description\": \"Caf\\u00e9 talk \xe2\x80\x94 and \\ud83c\\udf33 trees.\\nSecond line.\", "
      "\"uploader\": \"Some Uploader\", \"uploader_url\": null, \"channel\": \"BBC Two\", "
      "\"channel_url\": \"https://www.example.com/channel/two\", \"duration\": 3540.0, "
      "\"view_count\": null, \"average_rating\": 4.5, \"age_limit\": 0, "
      "\"webpage_url\": \"https://www.example.com/watch/p0wood\", \"categories\": [\"Drama\"], "
      "\"tags\": [\"woods\", null, 7, \"trees\"], \"series\": \"Hidden Glades\", "
      "\"season_number\": 1, \"season\": \"Season 1\", \"episode_number\": 1, "
      "\"episode\": \"Wood For The Trees\", \"upload_date\": \"20230502\", "
      "\"timestamp\": 1683028800.0, \"release_date\": null, \"extractor\": \"example\", "
      "\"extractor_key\": \"Example\", \"episode_number\": 9, \"title\": \"A later duplicate\"}";
  return json;
}

// What that record makes, whatever the tags say.
const std::string kSidecarDocument =
    std::string(kDeclaration) +
    "<episodedetails>\n"
    "  <uniqueid type=\"example\" default=\"true\">p0wood</uniqueid>\n"
    "  <uniqueid type=\"url\">https://www.example.com/watch/p0wood</uniqueid>\n"
    "  <title>Wood For The Trees</title>\n"
    "  <showtitle href=\"https://www.example.com/channel/two\">Hidden Glades</showtitle>\n"
    "  <season>1</season>\n"
    "  <episode>1</episode>\n"
    "  <tag>woods</tag>\n"
    "  <tag>trees</tag>\n"
    "  <plot>Caf\xc3\xa9 talk \xe2\x80\x94 and \xf0\x9f\x8c\xb3 trees.&#xA;Second line.</plot>\n"
    "  <genre>Drama</genre>\n"
    "  <premiered>2023-05-02</premiered>\n"
    "  <aired>2023-05-02</aired>\n"
    "  <year>2023</year>\n"
    "  <thumb preview=\"https://img.example.com/p0wood.jpg\" aspect=\"thumb\">"
    "https://img.example.com/p0wood.jpg</thumb>\n"
    "  <art>\n"
    "    <poster>https://img.example.com/p0wood.jpg</poster>\n"
    "  </art>\n"
    "</episodedetails>\n";

class Sidecar : public testing::Test {
 protected:
  void SetUp() override {
    server_->Get(R"(/p+)", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content(
          "<html><head><meta property=\"og:title\" content=\"Web Title\">"
          "<meta property=\"og:description\" content=\"Web plot\"></head></html>",
          "text/html");
    });
    ASSERT_TRUE(server_.Start());
  }

  // A fixture whose tagged address is swapped, everywhere, for one of this
  // server of the same length, so that no atom or element size changes.
  std::string Media(const std::string& name) {
    std::string bytes = Fixture(name);
    std::string prefix = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
    address_ = prefix + std::string(kTaggedAddress.size() - prefix.size(), 'p');
    for (auto at = bytes.find(kTaggedAddress); at != std::string::npos; at = bytes.find(kTaggedAddress, at)) {
      bytes.replace(at, kTaggedAddress.size(), address_);
    }
    return bytes;
  }

  TempDir dir_;
  LoopbackServer server_;
  std::atomic<int> requests_{0};
  std::string address_;
};

TEST_F(Sidecar, RecordBesideTheFileWinsAndNoPageIsFetched) {
  for (const std::string ext : {"mp4", "mkv", "webm"}) {
    SCOPED_TRACE(ext);
    requests_ = 0;
    std::string media = "Wood [p0wood]." + ext;
    dir_.Write(media, Media("series." + ext));
    dir_.Write("Wood [p0wood].info.json", InfoJson(300));
    auto r = RunVantile({"-sidecar", "-replace", media}, In(dir_));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.out), "vantile: [arg] local media: \"" + media +
                                        "\"\n"
                                        "vantile: [sidecar] \"Wood [p0wood].info.json\"\n"
                                        "vantile: [nfo] merged 2 sources\n"
                                        "vantile: [nfo] wrote: \"Wood [p0wood].nfo\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(requests_, 0);
    // The file-name code is the one thing the tags' record adds.
    std::string expected = kSidecarDocument;
    expected.insert(expected.find("  <title>"), "  <uniqueid type=\"filename\">p0wood</uniqueid>\n");
    EXPECT_EQ(ReadFile(dir_.Join("Wood [p0wood].nfo")), expected);
  }
}

TEST_F(Sidecar, MatroskaAttachmentIsTheRecordWithoutAFile) {
  dir_.Write("series.mkv", Media("series.mkv"));
  auto r = RunVantile({"-sidecar", "series.mkv"}, In(dir_));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"series.mkv\"\n"
            "vantile: [sidecar] \"series.mkv\" attachment \"info.json\"\n"
            "vantile: [nfo] merged 2 sources\n"
            "vantile: [nfo] wrote: \"series.nfo\"\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(requests_, 0);
  // The tags fill what the attached record lacks: plot from the synopsis
  // is -extended's, so only the genre-less default tags remain.
  EXPECT_EQ(ReadFile(dir_.Join("series.nfo")),
            std::string(kDeclaration) +
                "<episodedetails>\n"
                "  <uniqueid type=\"example\" default=\"true\">mk01</uniqueid>\n"
                "  <uniqueid type=\"url\">https://example.com/watch/mk01</uniqueid>\n"
                "  <title>Attached</title>\n"
                "  <showtitle>Kept Inside</showtitle>\n"
                "  <season>2</season>\n"
                "  <episode>3</episode>\n"
                "  <premiered>2024-01-02</premiered>\n"
                "  <aired>2024-01-02</aired>\n"
                "  <year>2024</year>\n"
                "</episodedetails>\n");
}

// A record that cannot be read is reported, and the document is made as
// without -sidecar: from the tags and the page they name.
TEST_F(Sidecar, BrokenRecordIsReportedAndThePageFetched) {
  struct Case {
    const char* name;
    std::string json;
    std::string reason;
  };
  const Case cases[] = {
      {"cut short", InfoJson(3).substr(0, 2000),
       "not valid JSON at byte 2000: Missing a closing quotation mark in string."},
      {"an array", "[{\"title\": \"x\"}]", "not a JSON object"},
      {"empty", "", "not valid JSON at byte 0: The document is empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests_ = 0;
    dir_.Write("clip.mp4", Media("series.mp4"));
    dir_.Write("clip.info.json", c.json);
    auto r = RunVantile({"-sidecar", "-replace", "clip.mp4"}, In(dir_));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.err), "[error] Sidecar: \"clip.mp4\": \"clip.info.json\": " + c.reason + "\n");
    EXPECT_EQ(requests_, 1);
    EXPECT_NE(ReadFile(dir_.Join("clip.nfo")).find("<title>Web Title</title>"), std::string::npos);
  }
}

// Without -sidecar a record beside the file changes nothing: the same
// lines, the same request, the same bytes.
TEST_F(Sidecar, DefaultRunIgnoresTheRecord) {
  std::vector<std::string> outputs, documents;
  for (bool with_record : {false, true}) {
    TempDir dir;
    dir.Write("clip.mp4", Media("series.mp4"));
    if (with_record) dir.Write("clip.info.json", InfoJson(10));
    auto r = RunVantile({"clip.mp4"}, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    outputs.push_back(StripLogTimes(r.out));
    documents.push_back(ReadFile(dir.Join("clip.nfo")));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(documents[0], documents[1]);
  EXPECT_EQ(requests_, 2);
}

// A record whose media file is not there, or is no file, makes no document
// beside nothing: the media file's own error is the one line, and a file
// that is there but holds no tags still gets its document from the record.
TEST_F(Sidecar, ARecordWithoutItsMediaFileMakesNoDocument) {
  for (bool with_flag : {true, false}) {
    SCOPED_TRACE(with_flag);
    TempDir dir;
    for (const char* name : {"gone", "folder", "dangling", "untagged"}) {
      dir.Write(std::string(name) + ".info.json", InfoJson(1));
    }
    std::filesystem::create_directory(dir.Join("folder.mp4"));
    std::filesystem::create_symlink("vanished.mp4", dir.Join("dangling.mp4"));
    dir.Write("untagged.mp4", "no tags in here\n");
    std::vector<std::string> args = {"gone.mp4", "folder.mp4", "dangling.mp4", "untagged.mp4"};
    if (with_flag) args.insert(args.begin(), "-sidecar");
    auto r = RunVantile(args, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.err),
              "[error] Embedded: \"gone.mp4\": open gone.mp4: No such file or directory\n"
              "[error] Embedded: \"folder.mp4\": read folder.mp4: Is a directory\n"
              "[error] Embedded: \"dangling.mp4\": open dangling.mp4: No such file or directory\n"
              "[error] Embedded: \"untagged.mp4\": no tags found\n");
    for (const char* name : {"gone", "folder", "dangling"}) {
      EXPECT_FALSE(testing_support::Exists(dir.Join(std::string(name) + ".nfo"))) << name;
    }
    EXPECT_EQ(testing_support::Exists(dir.Join("untagged.nfo")), with_flag);
  }
  EXPECT_EQ(requests_, 0);
}

// The lines of `document` that are not in `other`, in order.
std::vector<std::string> LinesMissingFrom(const std::string& document, const std::string& other) {
  std::vector<std::string> missing;
  std::size_t from = 0;
  for (std::size_t at = 0; at < document.size();) {
    std::size_t end = document.find('\n', at);
    std::string line = document.substr(at, end - at + 1);
    std::size_t found = other.find(line, from);
    if (found == std::string::npos) {
      missing.push_back(line);
    } else {
      from = found + line.size();
    }
    at = end + 1;
  }
  return missing;
}

// -extended reads what the embedding step adds, and only fills the gaps the
// default reading leaves: every line of the default document stays, and
// the tagged episode of season 1 is not put beside the year.
TEST(SidecarTags, ExtendedAddsToTheDefaultDocument) {
  for (const std::string ext : {"mp4", "mkv", "webm"}) {
    SCOPED_TRACE(ext);
    std::vector<std::string> documents;
    for (const char* flag : {"-quiet", "-extended"}) {
      TempDir dir;
      // The page the tags name is not there: the tags stand alone.
      std::string bytes = Fixture("series." + ext);
      for (auto at = bytes.find(kTaggedAddress); at != std::string::npos;
           at = bytes.find(kTaggedAddress, at)) {
        bytes.replace(at, kTaggedAddress.size(), "ftp://example.com/watch/ep000001");
      }
      dir.Write("clip." + ext, bytes);
      auto r = RunVantile({flag, "clip." + ext}, In(dir));
      EXPECT_EQ(r.exit_status, 0);
      documents.push_back(ReadFile(dir.Join("clip.nfo")));
    }
    EXPECT_EQ(LinesMissingFrom(documents[0], documents[1]), std::vector<std::string>{});
    EXPECT_EQ(documents[1], std::string(kDeclaration) +
                                "<episodedetails>\n"
                                "  <title>Series 1 Ep 1 Wood For The Trees</title>\n"
                                "  <showtitle>Tag Channel</showtitle>\n"
                                "  <season>2023</season>\n"
                                "  <plot>Tag synopsis</plot>\n"
                                "  <genre>Drama</genre>\n"
                                "  <genre>Comedy</genre>\n"
                                "  <premiered>2023-05-01</premiered>\n"
                                "  <aired>2023-05-01</aired>\n"
                                "  <year>2023</year>\n"
                                "</episodedetails>\n");
  }
}

// The text of the document's first <name> element; "-" when it has none.
std::string Element(const std::string& document, const std::string& name) {
  auto open = document.find("<" + name + ">");
  if (open == std::string::npos) return "-";
  open += name.size() + 2;
  return document.substr(open, document.find("</" + name + ">", open) - open);
}

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A season and an episode number go together: the tags' episode is never
// put beside another source's season (the year, the record's), and a
// record's season 0 is the specials', not the year.
TEST(SidecarTags, SeasonAndEpisodeArePairs) {
  struct Case {
    const char* name;
    const char* record;   // the record's fields beyond id and title; nullptr: no record
    bool dated;           // the tags hold a date in 2023
    int season, episode;  // tagged; 0 for none
    const char* want_season;
    const char* want_episode;  // "-" for none
  } cases[] = {
      {"tags: a date and a pair", nullptr, true, 3, 7, "2023", "-"},
      {"tags: a date and an episode", nullptr, true, 0, 7, "2023", "-"},
      {"tags: a date and a season", nullptr, true, 3, 0, "2023", "-"},
      {"tags: a pair in the year", nullptr, true, 2023, 7, "2023", "7"},
      {"tags: a pair", nullptr, false, 3, 7, "3", "7"},
      {"tags: an episode", nullptr, false, 0, 7, "-", "-"},
      {"record: season 0", R"("season_number": 0, "episode_number": 4, "upload_date": "20230501")", false, 0,
       0, "0", "4"},
      {"record: season 0, no episode", R"("season_number": 0, "upload_date": "20230501")", true, 0, 0, "0",
       "-"},
      {"record: season 0 beside a tagged pair", R"("season_number": 0)", false, 3, 7, "0", "-"},
      {"record: a pair over the tags'",
       R"("season_number": 2, "episode_number": 5, "upload_date": "20230501")", false, 3, 7, "2", "5"},
      {"record: a date beside a tagged pair", R"("upload_date": "20230501")", false, 3, 7, "2023", "-"},
      {"record: another season", R"("season_number": 2)", false, 3, 7, "2", "-"},
      {"record: the same season", R"("season_number": 2)", false, 2, 7, "2", "7"},
      {"record: no season", R"("description": "d")", false, 3, 7, "3", "7"},
  };
  for (const Case& c : cases) {
    for (const std::string ext : {"mkv", "mp4"}) {
      SCOPED_TRACE(std::string(c.name) + " " + ext);
      TempDir dir;
      if (ext == "mkv") {
        std::vector<testing_support::MatroskaTag> tags = {{"TITLE", "Tagged"}};
        if (c.dated) tags.push_back({"DATE_RELEASED", "20230501"});
        if (c.season) tags.push_back({"SEASON_NUMBER", std::to_string(c.season)});
        if (c.episode) tags.push_back({"EPISODE_SORT", std::to_string(c.episode)});
        dir.Write("v.mkv", testing_support::MatroskaFile("", tags));
      } else {
        std::vector<testing_support::Mp4Item> items = {{"\251nam", "Tagged"}};
        if (c.dated) items.push_back({"\251day", "20230501"});
        if (c.season) items.push_back({"tvsn", BigEndian32(c.season), 21});
        if (c.episode) items.push_back({"tves", BigEndian32(c.episode), 21});
        dir.Write("v.mp4", testing_support::Mp4File(items));
      }
      if (c.record)
        dir.Write("v.info.json", std::string(R"({"id": "v1", "title": "Recorded", )") + c.record + "}");
      auto r = RunVantile({"-extended", "-sidecar", "v." + ext}, In(dir));
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, "");
      std::string document = ReadFile(dir.Join("v.nfo"));
      EXPECT_EQ(Element(document, "season"), c.want_season) << document;
      EXPECT_EQ(Element(document, "episode"), c.want_episode) << document;
    }
  }
}

// A record that is there but cannot be read, beside a file whose tags give
// no title, gives no document (one holding no title would be kept by every
// later run): the file counts as failed until the record is mended.
TEST(SidecarTags, AnUnreadRecordAndNoTitleGiveNoDocument) {
  TempDir dir;
  dir.Write("lib/v.mp4", testing_support::Mp4File({}));
  dir.Write("lib/v.info.json", "{\"title\": \"Mended");
  auto r = RunVantile({"-recursive", "-sidecar", "lib"}, In(dir));
  EXPECT_NE(StripLogTimes(r.out).find("[run] 0 written, 0 already there, 1 failed"), std::string::npos)
      << r.out;
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] Sidecar: \"lib/v.mp4\": \"lib/v.info.json\": not valid JSON at byte 17: Missing a "
            "closing quotation mark in string.\n"
            "[error] Sidecar: \"lib/v.mp4\": no title without its record; no document written\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Join("lib/v.nfo")));
  // Mended, the record gives the document.
  dir.Write("lib/v.info.json", "{\"title\": \"Mended\"}");
  r = RunVantile({"-recursive", "-sidecar", "lib"}, In(dir));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Element(ReadFile(dir.Join("lib/v.nfo")), "title"), "Mended");
  // Without a record an untagged file keeps its document of no title.
  TempDir bare;
  bare.Write("lib/v.mp4", testing_support::Mp4File({}));
  r = RunVantile({"-recursive", "-sidecar", "lib"}, In(bare));
  EXPECT_EQ(r.err, "");
  EXPECT_NE(ReadFile(bare.Join("lib/v.nfo")).find("<title></title>"), std::string::npos);
}

}  // namespace

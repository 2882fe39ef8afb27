#include "publisher/embedded/matroska_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "publisher/embedded/tag_reader.hpp"
#include "support/counting_file.hpp"
#include "support/matroska_builder.hpp"
#include "support/temp_dir.hpp"

namespace publisher::embedded {
namespace {

using testing_support::CountingFile;
using testing_support::Ebml;
using testing_support::EbmlFileHeader;
using testing_support::EbmlHeader;
using testing_support::MatroskaFile;
using testing_support::MatroskaSeek;
using testing_support::MatroskaTag;
using testing_support::MatroskaTagElement;
using testing_support::TempDir;

constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTags = 0x1254C367;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kSimpleTag = 0x67C8;

platform::Result<Tags> ReadPath(const std::string& path) {
  auto file = platform::io::Open(path);
  if (!file) return std::unexpected(file.error());
  return ReadTags(**file);
}

std::string DateOf(const Tags& tags) {
  auto it = tags.Raw.find(std::string(kRecordingDateKey));
  return it == tags.Raw.end() ? "" : it->second.Text.value_or("");
}

// A segment of the given payload behind a Matroska EBML header.
std::string Segment(const std::string& payload) {
  return EbmlFileHeader("matroska") + Ebml(kSegment, payload, 8);
}

// Files written by ffmpeg (see tests/fixtures/media/README.md).
TEST(ReadMatroska, EncodedFiles) {
  struct Case {
    const char* file;
    const char* title;
    const char* artist;
    const char* comment;
    int year;
    const char* date;
  };
  const Case cases[] = {
      {"pilot [ab12].webm", "Pilot", "Night Shift", "https://example.com/watch/pilot", 2023, "20230501"},
      {"purl.mkv", "Purl Only", "Day Shift", "https://example.com/watch/purl", 2019, "20190704"},
      {"clip.mkv", "Matroska", "", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto tags = ReadPath(std::string(VANTILE_MEDIA_FIXTURES) + "/" + c.file);
    ASSERT_TRUE(tags) << tags.error().Message();
    EXPECT_EQ(tags->Title, c.title);
    EXPECT_EQ(tags->Artist, c.artist);
    EXPECT_EQ(tags->Comment, c.comment);
    EXPECT_EQ(tags->Year, c.year);
    EXPECT_EQ(DateOf(*tags), c.date);
  }
}

TEST(ReadMatroska, ChoosesAmongTheGlobalTags) {
  struct Case {
    const char* name;
    std::string info_title;
    std::vector<MatroskaTag> tags;
    const char* title;
    const char* comment;
    const char* date;
  };
  const Case cases[] = {
      {"tag title over info title", "Info", {{"TITLE", "Tag"}}, "Tag", "", ""},
      {"info title alone", "Info", {}, "Info", "", ""},
      {"empty tag title", "Info", {{"TITLE", ""}}, "Info", "", ""},
      {"comment over purl", "", {{"PURL", "https://a/"}, {"COMMENT", "https://b/"}}, "", "https://b/", ""},
      {"purl alone", "", {{"PURL", "https://a/"}}, "", "https://a/", ""},
      {"release date first",
       "",
       {{"DATE_RECORDED", "20010101"}, {"DATE", "20020202"}, {"DATE_RELEASED", "20030303"}},
       "",
       "",
       "20030303"},
      {"then date", "", {{"DATE_RECORDED", "20010101"}, {"DATE", "20020202"}}, "", "", "20020202"},
      {"then recording date", "", {{"DATE_RECORDED", "2001-01-01"}}, "", "", "2001-01-01"},
      {"names in any case", "", {{"Title", "Mixed"}, {"date", "20040404"}}, "Mixed", "", "20040404"},
      {"first of a name wins", "", {{"TITLE", "One"}, {"TITLE", "Two"}}, "One", "", ""},
      // EBML lets zero bytes pad a string; bytes that are not UTF-8 stay as
      // they are for the document writer to mend.
      {"padding and bad bytes", "", {{"TITLE", std::string("Caf\xE9\0\0", 6)}}, "Caf\xE9", "", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tags = ReadPath(dir.Write("a.mkv", MatroskaFile(c.info_title, c.tags)));
    ASSERT_TRUE(tags) << tags.error().Message();
    EXPECT_EQ(tags->Title, c.title);
    EXPECT_EQ(tags->Comment, c.comment);
    EXPECT_EQ(DateOf(*tags), c.date);
    EXPECT_EQ(tags->Year, LeadingYear(c.date));
  }
}

TEST(ReadMatroska, TagsOfATrackAreNotTheFiles) {
  TempDir dir;
  std::string tags = Ebml(kTags, MatroskaTagElement({{"TITLE", "Track"}, {"ARTIST", "Track"}}, 7) +
                                     MatroskaTagElement({{"ARTIST", "Show"}}));
  auto read = ReadPath(dir.Write("a.mkv", Segment(tags)));
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->Title, "");
  EXPECT_EQ(read->Artist, "Show");
}

TEST(ReadMatroska, OnlyMatroskaAndWebmDocTypes) {
  TempDir dir;
  auto webm = ReadPath(dir.Write("a.webm", MatroskaFile("", {{"TITLE", "W"}}, 16, "webm")));
  ASSERT_TRUE(webm) << webm.error().Message();
  EXPECT_EQ(webm->Title, "W");
  auto other = ReadPath(dir.Write("a.bin", MatroskaFile("", {{"TITLE", "W"}}, 16, "notmatroska")));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "no tags found");
}

// The tags sit behind a large cluster; only the seek head leads to them.
TEST(ReadMatroska, SkipsTheMediaData) {
  TempDir dir;
  std::string path = dir.Write("big.mkv", MatroskaFile("Info", {{"TITLE", "End"}}, 4 << 20));
  auto file = platform::io::Open(path);
  ASSERT_TRUE(file);
  CountingFile counting(**file);
  auto tags = ReadTags(counting);
  ASSERT_TRUE(tags) << tags.error().Message();
  EXPECT_EQ(tags->Title, "End");
  EXPECT_LT(counting.bytes, 64u * 1024);
}

// Damaged and hostile files end in an error or in what could be read, and
// never read far.
TEST(ReadMatroska, HostileFiles) {
  const std::string kDamaged = "matroska: cannot read elements";
  std::string info = Ebml(kInfo, Ebml(0x7BA9, "Info"));
  std::string nested = Ebml(0x45A3, "TITLE") + Ebml(0x4487, "Deep");
  for (int i = 0; i < 2000; ++i) nested = Ebml(kSimpleTag, Ebml(0x45A3, "X") + nested);
  std::string voids;
  while (voids.size() < (1u << 20)) voids += Ebml(0xEC, "");

  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // empty when the file gives tags
    const char* title;
  };
  const Case cases[] = {
      {"segment longer than the file", EbmlFileHeader("webm") + EbmlHeader(kSegment, 1 << 30) + info, "",
       "Info"},
      {"segment of unknown size", EbmlFileHeader("webm") + EbmlHeader(kSegment, -1) + info, "", "Info"},
      {"tags longer than the file", Segment(info + EbmlHeader(kTags, 1 << 30) + "xx"), kDamaged.c_str(), ""},
      {"tags of unknown size", Segment(EbmlHeader(kTags, -1) + MatroskaTagElement({{"TITLE", "T"}})), "", ""},
      {"tag longer than its list", Segment(Ebml(kTags, EbmlHeader(0x7373, 100) + "xx")), kDamaged.c_str(),
       ""},
      {"size field of nine bytes", Segment(info + "\x12\x54\xC3\x67\x00\x80"), "", "Info"},
      {"simple tags nested deep", Segment(Ebml(kTags, Ebml(0x7373, Ebml(kSimpleTag, nested)))), "", ""},
      {"text of many megabytes",
       Segment(info +
               Ebml(kTags, MatroskaTagElement({{"TITLE", std::string(8 << 20, 't')}, {"ARTIST", "A"}}))),
       "", "Info"},
      {"a megabyte of empty elements", Segment(Ebml(kTags, Ebml(0x7373, voids))), kDamaged.c_str(), ""},
      {"seek head pointing past the file",
       Segment(Ebml(kSeekHead, MatroskaSeek(kTags, 1 << 30) + MatroskaSeek(kInfo, 0xFFFFFFFFFFFFFFull)) +
               info),
       "", "Info"},
      {"seek head pointing at itself", Segment(Ebml(kSeekHead, MatroskaSeek(kSeekHead, 0)) + info), "",
       "Info"},
      {"seek head pointing into a cluster",
       Segment(Ebml(kSeekHead, MatroskaSeek(kTags, 60)) + info + Ebml(kCluster, std::string(100, '\x12'))),
       "", "Info"},
      {"no segment", EbmlFileHeader("matroska") + info, kDamaged.c_str(), ""},
      {"header alone", EbmlFileHeader("matroska"), kDamaged.c_str(), ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = platform::io::Open(dir.Write("hostile.mkv", c.bytes));
    ASSERT_TRUE(file);
    CountingFile counting(**file);
    auto tags = ReadTags(counting);
    EXPECT_LT(counting.bytes, 1u << 20);
    if (*c.error != '\0') {
      ASSERT_FALSE(tags);
      EXPECT_EQ(tags.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(tags) << tags.error().Message();
    EXPECT_EQ(tags->Title, c.title);
  }
}

// A download cut short anywhere gives an error, or texts that are whole.
TEST(ReadMatroska, EveryPrefixOfAnEncodedFile) {
  std::string whole = testing_support::ReadFile(std::string(VANTILE_MEDIA_FIXTURES) + "/pilot [ab12].webm");
  ASSERT_FALSE(whole.empty());
  TempDir dir;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    auto tags = ReadPath(dir.Write("cut.webm", whole.substr(0, size)));
    if (!tags) {
      EXPECT_TRUE(tags.error().Message() == "matroska: cannot read elements" ||
                  tags.error().Message() == "no tags found")
          << size << ": " << tags.error().Message();
      continue;
    }
    EXPECT_TRUE(tags->Title == "Pilot" || tags->Title.empty()) << size;
    EXPECT_TRUE(tags->Artist == "Night Shift" || tags->Artist.empty()) << size;
    EXPECT_TRUE(tags->Comment == "https://example.com/watch/pilot" || tags->Comment.empty()) << size;
  }
}

}  // namespace
}  // namespace publisher::embedded

/*
 * Checks ReadTags, which reads a stream's embedded tags into a Tags value. That value holds common
 * text and number fields (Title, Artist, Comment, Year, Plot, Genre, season and episode numbers)
 * and a Raw map from item keys to entries with Text or Number. Inputs come from encoded fixtures
 * in several formats, every strict prefix of two MP4 fixtures, and hand-built MP4, ID3v1, ID3v2,
 * DSF and FLAC bytes. A FailingReader stream errors at a chosen position. Files are written to a
 * TempDir and opened through ReadPath, and failures are compared by exact message.
 */
#include "publisher/embedded/tag_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "support/id3v2_builder.hpp"
#include "support/mp4_builder.hpp"
#include "support/temp_dir.hpp"

namespace publisher::embedded {
namespace {

using testing_support::Mp4File;
using testing_support::TempDir;

// An open failure is returned as it is, so callers see the platform's open error rather than a tag
// error. The opened file lives in a local for the duration of the ReadTags call.
platform::Result<Tags> ReadPath(const std::string& path) {
  auto file = platform::io::Open(path);
  if (!file) return std::unexpected(file.error());
  return ReadTags(**file);
}

// Files written by an encoder (see tests/fixtures/media/README.md).
TEST(ReadTags, EncodedFiles) {
  struct Case {
    const char* file;
    const char* title;
    const char* artist;
    const char* comment;
    int year;
  };
  // An empty expected comment means the fixture carries no comment. Comment is plain text, so
  // absent and empty compare alike.
  const Case cases[] = {
      {"moov-at-end [ab12].mp4", "Pilot", "Night Shift", "https://example.com/watch/pilot", 2023},
      {"faststart.mp4", "Faststart", "Day Shift", "", 2021},
      {"tone.flac", "Flac Title", "Flac Artist", "flac comment", 2019},
      {"tone.opus", "Opus Title", "Opus Artist", "opus comment", 2018},
      {"tone.ogg", "Vorbis Title", "Vorbis Artist", "", 2017},
      {"tone.mp3", "Mp3 Title", "Mp3 Artist", "", 2016},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto tags = ReadPath(std::string(VANTILE_MEDIA_FIXTURES) + "/" + c.file);
    ASSERT_TRUE(tags) << tags.error().Message();
    EXPECT_EQ(tags->Title, c.title);
    EXPECT_EQ(tags->Artist, c.artist);
    EXPECT_EQ(tags->Comment, c.comment);
    EXPECT_EQ(tags->Year, c.year);
  }
}

// A download cut short anywhere gives either every tag or an error, never a
// half-read text.
TEST(ReadTags, EveryPrefixOfAnEncodedFile) {
  for (const char* name : {"moov-at-end [ab12].mp4", "faststart.mp4"}) {
    SCOPED_TRACE(name);
    std::string whole = testing_support::ReadFile(std::string(VANTILE_MEDIA_FIXTURES) + "/" + name);
    ASSERT_FALSE(whole.empty());
    TempDir dir;
    auto full = ReadPath(dir.Write("whole.mp4", whole));
    ASSERT_TRUE(full) << full.error().Message();
    // Sizes run from 0 to one less than the whole, so the empty file and every cut up to the last
    // byte are read. Each read writes a new copy to disk, so the run time grows with the square of
    // the fixture size. A successful read must match the full file's title, artist, comment and
    // raw count exactly.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      auto tags = ReadPath(dir.Write("cut.mp4", whole.substr(0, size)));
      if (!tags) {
        EXPECT_TRUE(tags.error().Message() == "mp4: cannot read atoms" ||
                    tags.error().Message() == "no tags found")
            << size << ": " << tags.error().Message();
        continue;
      }
      EXPECT_EQ(tags->Title, full->Title) << size;
      EXPECT_EQ(tags->Artist, full->Artist) << size;
      EXPECT_EQ(tags->Comment, full->Comment) << size;
      EXPECT_EQ(tags->Raw.size(), full->Raw.size()) << size;
    }
  }
}

// Raw keys are the atom name's bytes as stored: "\251day" in the builder is an octal escape for
// byte 0xA9 followed by "day". The lookups split the literal because "\xA9day" would read "d" and
// "a" as further hex digits. Year is 2023 here even though the dashed form gives no date in
// EpisodeWithPath.
TEST(ReadTags, RawMp4MapKeysAreAtomBytes) {
  TempDir dir;
  auto tags = ReadPath(dir.Write("a.mp4", Mp4File({{"\251day", "2023-05-01"}, {"\251too", "enc"}})));
  ASSERT_TRUE(tags) << tags.error().Message();
  ASSERT_EQ(tags->Raw.size(), 2u);
  ASSERT_TRUE(
      tags->Raw.contains("\xA9"
                         "day"));
  EXPECT_EQ(tags->Raw
                .at("\xA9"
                    "day")
                .Text,
            "2023-05-01");
  EXPECT_EQ(tags->Raw
                .at("\xA9"
                    "too")
                .Text,
            "enc");
  EXPECT_EQ(tags->Year, 2023);
}

// An ID3v1 tag is the last 128 bytes: "TAG", a 30-byte title, 30-byte artist, 30-byte album,
// 4-byte year, 30-byte comment and one genre byte, which is 3+30+30+30+4+30+1. The 300 leading
// zero bytes leave no other recognisable header. The Raw map stays empty for ID3v1.
TEST(ReadTags, TrailingId3v1AndUnknownFormats) {
  TempDir dir;
  // Pads with NULs to the fixed field width; resize would also cut a longer text to that width.
  auto field = [](std::string s, std::size_t n) {
    s.resize(n, '\0');
    return s;
  };
  std::string id3v1 = "TAG" + field("Old Title", 30) + field("Old Artist", 30) + field("Album", 30) + "1999" +
                      field("old comment", 30) + "\x0c";
  auto tags = ReadPath(dir.Write("old.bin", std::string(300, '\0') + id3v1));
  ASSERT_TRUE(tags) << tags.error().Message();
  EXPECT_EQ(tags->Title, "Old Title");
  EXPECT_EQ(tags->Artist, "Old Artist");
  EXPECT_EQ(tags->Comment, "old comment");
  EXPECT_EQ(tags->Year, 1999);
  EXPECT_TRUE(tags->Raw.empty());

  // None of these yields tags, and all must report "no tags found" rather than a format-specific
  // message. In "tag too early", "TAG" opens a 203-byte file, so the last 128 bytes are all 'x'
  // and no ID3v1 tag is seen.
  const std::pair<const char*, std::string> unknown[] = {
      {"dsf", "DSD " + std::string(200, '\0')},
      {"ogg theora", "OggS" + std::string(22, '\0') + "\x01\x2a\x80theora" + std::string(100, '\0')},
      {"short", "ftyp"},
      {"tag too early", "TAG" + std::string(200, 'x')},
  };
  for (const auto& [name, content] : unknown) {
    SCOPED_TRACE(name);
    auto r = ReadPath(dir.Write("x.bin", content));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "no tags found");
  }
}

// Texts are read from the frames' own bytes: UTF-8 as stored (valid or
// not), Latin-1 and UTF-16 converted; the comment without description wins.
TEST(ReadTags, Id3v2TextFrames) {
  using testing_support::Id3v2Frame;
  using testing_support::Id3v2Text;
  // TIT2 carries an invalid byte that must survive as stored. TPE1 starts with encoding byte 0
  // (Latin-1), and its 0xE9 becomes UTF-8 "\xc3\xa9". The first COMM is UTF-16 with a byte order
  // mark, description "d" and text "a". The second COMM is UTF-16BE with an empty description and
  // text "b\xe9". Comment expects the second, showing that the description-less frame wins even
  // when it comes later. The explicit lengths keep the embedded NULs.
  const std::string frames = Id3v2Text("TIT2", "Bad \xff byte") +
                             Id3v2Frame("TPE1", std::string("\0Caf\xe9", 5)) +
                             Id3v2Frame("COMM", std::string("\x01"
                                                            "eng"
                                                            "\xff\xfe"
                                                            "d\0\0\0"
                                                            "\xff\xfe"
                                                            "a\0\0\0",
                                                            16)) +
                             Id3v2Frame("COMM", std::string("\x02"
                                                            "eng"
                                                            "\0\0"
                                                            "\0b\0\xe9",
                                                            10)) +
                             Id3v2Text("TDRC", "2019-04-01");
  TempDir dir;
  // The same frames go once into an MP3, where the tag is followed by 64 zero bytes, and once into
  // a DSF wrapper, so both containers must give identical fields and an empty Raw map.
  for (const auto& [name, content] :
       {std::pair<std::string, std::string>{"mp3", testing_support::Id3v2Tag(frames) + std::string(64, '\0')},
        {"dsf", testing_support::DsfFile(testing_support::Id3v2Tag(frames))}}) {
    SCOPED_TRACE(name);
    auto tags = ReadPath(dir.Write("a." + name, content));
    ASSERT_TRUE(tags) << tags.error().Message();
    EXPECT_EQ(tags->Title, "Bad \xff byte");
    EXPECT_EQ(tags->Artist, "Caf\xc3\xa9");
    EXPECT_EQ(tags->Comment, "b\xc3\xa9");
    EXPECT_EQ(tags->Year, 2019);
    EXPECT_TRUE(tags->Raw.empty());
  }
}

// Vorbis comments keep their bytes too; names match in any case, the
// description wins over the comment, and the year comes from the date.
TEST(ReadTags, FlacVorbisCommentTexts) {
  // Vorbis comment lengths and counts are little-endian 32-bit values.
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // The vendor string "vendor" has length 6, and the count 9 matches the nine fields appended in
  // the loop below.
  std::string comments = le32(6) + "vendor" + le32(9);
  // A text over the bound is passed over; genres are joined as tools join them.
  for (std::string field :
       {std::string("title=Bad \xff byte"), std::string("ARTIST=One"),
        "ARTIST=" + std::string(64 * 1024 + 1, 'x'), std::string("Artist=Two"), std::string("COMMENT=plain"),
        std::string("DESCRIPTION=described"), std::string("DATE=2019-04-01"), std::string("GENRE=Rock"),
        std::string("genre=Jazz")}) {
    comments += le32(static_cast<std::uint32_t>(field.size())) + field;
  }
  // A FLAC metadata block header is a type byte and a 24-bit big-endian length. 0x84 is type 4,
  // the Vorbis comment block, with the 0x80 last-block flag set.
  auto block = [](int type, const std::string& payload) {
    auto n = static_cast<std::uint32_t>(payload.size());
    return std::string{static_cast<char>(type), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           payload;
  };
  // 4 + 6 + 4 + 20 bytes make the 34-byte STREAMINFO block that must come first after "fLaC".
  std::string streaminfo =
      std::string("\x10\x00\x10\x00", 4) + std::string(6, '\0') + "\x0a\xc4\x42\xf0" + std::string(20, '\0');
  TempDir dir;
  auto tags = ReadPath(dir.Write("a.flac", "fLaC" + block(0, streaminfo) + block(0x84, comments)));
  ASSERT_TRUE(tags) << tags.error().Message();
  EXPECT_EQ(tags->Title, "Bad \xff byte");
  // "One" and "Two" are joined with a space, and the oversized ARTIST between them is skipped.
  // Field names match whether written upper, lower or mixed case.
  EXPECT_EQ(tags->Artist, "One Two");
  EXPECT_EQ(tags->Comment, "described");
  EXPECT_EQ(tags->Year, 2019);
  EXPECT_EQ(tags->Plot, "described");
  EXPECT_EQ(tags->Genre, "Rock, Jazz");
}

// Each variant changes only byte 20 of an otherwise readable DSF file. Both variants must fail
// with "dsf: cannot read tags", unlike the DSF case above that reports "no tags found".
TEST(ReadTags, DsfPointers) {
  TempDir dir;
  std::string file =
      testing_support::DsfFile(testing_support::Id3v2Tag(testing_support::Id3v2Text("TIT2", "T")));
  std::string past_end = file;
  past_end[20] = '\x7f';  // far beyond the file
  std::string not_a_tag = file;
  not_a_tag[20] = 4;  // inside the header
  for (const auto& [name, content] :
       {std::pair<std::string, std::string>{"past end", past_end}, {"not a tag", not_a_tag}}) {
    SCOPED_TRACE(name);
    auto tags = ReadPath(dir.Write("a.dsf", content));
    ASSERT_FALSE(tags);
    EXPECT_EQ(tags.error().Message(), "dsf: cannot read tags");
  }
}

// Items that are not UTF-8 text are listed without text; free-form items are
// keyed by their mean and name.
TEST(ReadTags, Mp4ItemKinds) {
  using testing_support::Atom;
  // MP4 atom sizes and data-atom headers are big-endian 32-bit values.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // Each data atom starts with a 4-byte type and a 4-byte locale. trkn uses type 0 with 8 bytes
  // and must be listed without Text. The "----" item is keyed as "----:" plus its mean and name.
  // Two data atoms under "\251nam" give "One, Two". tvsn, tves and tvsh hold 4-, 2- and 8-byte
  // integers; tvsh's bytes, all 0xff then 0xfe, must read as -2, so the value is signed. The six
  // Raw entries are trkn, the free-form item, "\251nam", tvsn, tves and tvsh.
  std::string ilst =
      Atom("trkn", Atom("data", be32(0) + be32(0) + std::string(8, '\1'))) +
      Atom("----", Atom("mean", be32(0) + "com.apple.iTunes") + Atom("name", be32(0) + "Source") +
                       Atom("data", be32(1) + be32(0) + "web")) +
      Atom("\251nam", Atom("data", be32(1) + be32(0) + "One") + Atom("data", be32(1) + be32(0) + "Two")) +
      // Whole numbers (data type 21) of one, two, four and eight bytes.
      Atom("tvsn", Atom("data", be32(21) + be32(0) + be32(3))) +
      Atom("tves", Atom("data", be32(21) + be32(0) + std::string("\x00\x0c", 2))) +
      Atom("tvsh", Atom("data", be32(21) + be32(0) + std::string(7, '\xff') + "\xfe"));
  // meta holds a 4-byte version-and-flags field before its children, hence the be32(0) ahead of
  // ilst.
  std::string moov = Atom("moov", Atom("udta", Atom("meta", be32(0) + Atom("ilst", ilst))));
  TempDir dir;
  auto tags = ReadPath(dir.Write("a.mp4", testing_support::Ftyp() + moov));
  ASSERT_TRUE(tags) << tags.error().Message();
  EXPECT_EQ(tags->Title, "One, Two");
  EXPECT_EQ(tags->SeasonNumber, 3);
  EXPECT_EQ(tags->EpisodeNumber, 12);
  EXPECT_EQ(tags->Raw.at("tvsh").Number, -2);
  EXPECT_EQ(tags->Show, "");
  ASSERT_EQ(tags->Raw.size(), 6u);
  EXPECT_FALSE(tags->Raw.at("trkn").Text);
  EXPECT_EQ(tags->Raw.at("----:com.apple.iTunes:Source").Text, "web");
}

// A stream that fails once it has given `limit` bytes.
class FailingReader final : public platform::io::ReadSeeker {
 public:
  FailingReader(std::string data, std::size_t limit) : data_(std::move(data)), limit_(limit) {}
  // A read starting at or past limit_ fails. Otherwise it copies no more than the buffer, the
  // remaining data and the bytes left before the limit, so a read crossing the limit comes back
  // short and the next read fails.
  platform::Result<std::size_t> Read(std::span<char> buf) override {
    if (pos_ >= limit_) return platform::Fail("read clip.mp4: Input/output error");
    std::size_t n = std::min({buf.size(), data_.size() - pos_, limit_ - pos_});
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  // The new position is the base chosen by whence plus the offset, with no range check. Failure
  // depends only on position, so a seek back below limit_ lets reads succeed again.
  platform::Result<std::int64_t> Seek(std::int64_t offset, platform::io::Whence whence) override {
    std::int64_t base = whence == platform::io::Whence::begin     ? 0
                        : whence == platform::io::Whence::current ? static_cast<std::int64_t>(pos_)
                                                                  : static_cast<std::int64_t>(data_.size());
    pos_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  // Reports the whole data size, not the limit, so the parser plans its reads as if every byte
  // were readable.
  platform::Result<std::int64_t> Size() override { return static_cast<std::int64_t>(data_.size()); }

 private:
  std::string data_;
  std::size_t limit_;
  std::size_t pos_ = 0;
};

TEST(ReadTags, StreamErrorsComeBackUnchanged) {
  // Large enough that the last failure falls inside TagLib's own reads.
  std::string mp4 = testing_support::Ftyp() + testing_support::MdatHeader(4000) + std::string(4000, 'm') +
                    testing_support::Moov({{"\251nam", "Pilot"}});
  // Limit 0 fails the very first read, 40 fails inside the early atoms, and size minus 4 fails
  // near the end of moov. Each must return the stream's own message unchanged.
  for (std::size_t limit : {std::size_t{0}, std::size_t{40}, mp4.size() - 4}) {
    SCOPED_TRACE(limit);
    FailingReader reader(mp4, limit);
    auto tags = ReadTags(reader);
    ASSERT_FALSE(tags);
    EXPECT_EQ(tags.error().Message(), "read clip.mp4: Input/output error");
  }
}

}  // namespace
}  // namespace publisher::embedded

// Tag texts and containers that TagLib alone would lose or choke on, through
// the built binary: texts with invalid bytes, DSF files, and tags nested far
// deeper than any encoder writes them. Every file here is named ".mp4": the
// command takes only video types and ".mp4" as media, whatever the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/id3v2_builder.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Atom;
using testing_support::In;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// "meta" and "ilst" atoms holding one another `depth` deep (a meta atom's
// children follow its four bytes of version and flags), written outside in.
std::string NestedAtoms(std::size_t depth) {
  std::vector<std::uint32_t> size(depth + 1, 0);
  for (std::size_t i = depth; i-- > 0;) size[i] = 8 + (i % 2 == 0 ? 4 : 0) + size[i + 1];
  std::string out;
  out.reserve(size[0]);
  for (std::size_t i = 0; i < depth; ++i) {
    out += BigEndian32(size[i]) + (i % 2 == 0 ? std::string("meta") + std::string(4, '\0') : "ilst");
  }
  return out;
}

// An MP4 file whose item list holds the title, then `extra` as it is.
std::string Mp4WithItems(const std::string& title, const std::string& extra) {
  std::string data = Atom("data", BigEndian32(1) + BigEndian32(0) + title);
  std::string ilst = Atom("\251nam", data) + extra;
  std::string meta = Atom("meta", std::string(4, '\0') + Atom("ilst", ilst));
  return testing_support::Ftyp() + Atom("moov", Atom("udta", meta));
}

std::string Document(const std::string& body) {
  return std::string(kDeclaration) + "<episodedetails>\n" + body + "</episodedetails>\n";
}

// One invalid byte (0xFF) and a control character must not cost the rest of
// the text, in any container: each keeps its valid bytes, and the document
// replaces each bad byte by U+FFFD.
TEST(EmbeddedTags, TextsWithInvalidBytesAreKept) {
  const std::string title =
      "A & B <C> \"D\" 'E'\tT\nN\rR\x01"
      "C\xffX";
  const std::string artist = "Caf\xc3\xa9 \xe2\x80 Show";  // a sequence cut short
  const std::string tag = testing_support::Id3v2Tag(
      testing_support::Id3v2Text("TIT2", title) + testing_support::Id3v2Text("TPE1", artist) +
      testing_support::Id3v2Text("TDRC", "2021\xff") + testing_support::Id3v2Comment("notes \xff"));
  const std::string expected = Document(
      "  <title>A &amp; B &lt;C&gt; &#34;D&#34; &#39;E&#39;&#x9;T&#xA;N&#xD;R\xef\xbf\xbd"
      "C\xef\xbf\xbdX</title>\n"
      "  <showtitle>Caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd Show</showtitle>\n"
      "  <season>2021</season>\n");
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"mp4",
       testing_support::Mp4File(
           {{"\251nam", title}, {"\251ART", artist}, {"\251day", "2021\xff"}, {"\251cmt", "notes \xff"}})},
      {"id3", tag + std::string(64, '\0')},
      {"dsf", testing_support::DsfFile(tag)},
  };
  TempDir dir;
  std::vector<std::string> args;
  for (const auto& c : cases) {
    dir.Write(std::string(c.name) + ".mp4", c.content);
    args.push_back(std::string(c.name) + ".mp4");
  }
  auto r = RunVantile(args, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFile(dir.Join(std::string(c.name) + ".nfo")), expected);
  }
}

TEST(EmbeddedTags, DsfFileGivesItsId3v2Tag) {
  TempDir dir;
  dir.Write("Concert [dsd64].mp4", testing_support::DsfFile(testing_support::Id3v2Tag(
                                       testing_support::Id3v2Text("TIT2", "Live at the Hall") +
                                       testing_support::Id3v2Text("TPE1", "The Quartet") +
                                       testing_support::Id3v2Text("TDRC", "20230501") +
                                       testing_support::Id3v2Comment("recorded live"))));
  dir.Write("untagged.mp4", testing_support::DsfFile(""));
  auto r = RunVantile({"Concert [dsd64].mp4", "untagged.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"Concert [dsd64].mp4\"\n"
            "vantile: [nfo] wrote: \"Concert [dsd64].nfo\"\n"
            "vantile: [arg] local media: \"untagged.mp4\"\n");
  EXPECT_EQ(StripLogTimes(r.err), "[error] Embedded: \"untagged.mp4\": no tags found\n");
  // The recording date is read from MP4 files only; the year comes through.
  EXPECT_EQ(ReadFile(dir.Join("Concert [dsd64].nfo")),
            Document("  <uniqueid type=\"filename\">dsd64</uniqueid>\n"
                     "  <title>Live at the Hall</title>\n"
                     "  <showtitle>The Quartet</showtitle>\n"
                     "  <season>2023</season>\n"));
}

// The readers that need TagLib come from a module the program loads beside
// itself; MP4 files are read without it. A program copied away from its
// module still writes MP4 documents and says what is missing for the rest.
TEST(EmbeddedTags, ProgramWithoutItsTagLibModule) {
  TempDir dir;
  const std::string title = "Live at the Hall";
  dir.Write("plain.mp4", Mp4WithItems(title, ""));
  dir.Write("mpeg.mp4",
            testing_support::Id3v2Tag(testing_support::Id3v2Text("TIT2", title)) + std::string(512, '\0'));
  const std::string alone = dir.Join("bin/vantile");
  dir.Write("bin/.keep", "");
  std::filesystem::copy_file(VANTILE_BINARY, alone);

  auto r = testing_support::Run({alone, "-quiet", "plain.mp4", "mpeg.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(ReadFile(dir.Join("plain.nfo")), Document("  <title>" + title + "</title>\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.Join("mpeg.nfo")));
  EXPECT_NE(r.err.find("[error] Embedded: \"mpeg.mp4\": loading the TagLib readers: vantile-taglib.so "),
            std::string::npos)
      << r.err;

  // The built program finds its module and reads the same file.
  r = RunVantile({"-quiet", "mpeg.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir.Join("mpeg.nfo")), Document("  <title>" + title + "</title>\n"));
}

// Atoms 100,000 deep and chapter frames 60,000 deep (1.7 MB): each file
// gives its document from the tags at the top, and the next argument follows.
TEST(EmbeddedTags, DeepNestingNeitherCrashesNorStopsTheRun) {
  TempDir dir;
  dir.Write("atoms.mp4", Mp4WithItems("Deep atoms", NestedAtoms(100'000)));
  std::string chapters = testing_support::NestedChapters(60'000, testing_support::Id3v2Text("TIT2", "Inner"));
  ASSERT_GT(chapters.size(), 1'600'000u);
  std::string tag = testing_support::Id3v2Tag(testing_support::Id3v2Text("TIT2", "Deep chapters") + chapters);
  dir.Write("chapters.mp4", tag + std::string(64, '\0'));
  dir.Write("chapters-dsf.mp4", testing_support::DsfFile(tag));
  dir.Write("next.mp4", testing_support::Mp4File({{"\251nam", "Next"}}));
  auto r = RunVantile({"atoms.mp4", "chapters.mp4", "chapters-dsf.mp4", "next.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  const std::pair<const char*, const char*> written[] = {{"atoms.nfo", "Deep atoms"},
                                                         {"chapters.nfo", "Deep chapters"},
                                                         {"chapters-dsf.nfo", "Deep chapters"},
                                                         {"next.nfo", "Next"}};
  for (const auto& [file, title] : written) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadFile(dir.Join(file)), Document("  <title>" + std::string(title) + "</title>\n"));
  }
}

}  // namespace

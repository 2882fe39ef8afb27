// Tag texts and item lists far over any real file's, in sparse files (no
// real gigabytes on disk), read under a limit of 256 MiB of address space:
// the bound on texts and the windowed walk of the item list keep the run
// within it, where reading an item whole or keeping every atom ended it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Atom;
using testing_support::ReadFile;
using testing_support::TempDir;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

std::string BigEndian32(std::uint64_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string Header(std::uint64_t size, const std::string& type) { return BigEndian32(size) + type; }

std::string TextItem(const std::string& name, const std::string& text) {
  return Atom(name, Atom("data", BigEndian32(1) + BigEndian32(0) + text));
}

// ftyp, then moov/udta/meta/ilst whose item list is `before`, `hole` bytes
// left unwritten (the file system stores none of them), then `after`; the
// hole must be covered by the headers at the end of `before`.
void WriteMp4(const std::string& path, const std::string& before, std::uint64_t hole,
              const std::string& after) {
  std::uint64_t ilst = 8 + before.size() + hole + after.size();
  std::uint64_t meta = 12 + ilst, udta = 8 + meta, moov = 8 + udta;
  std::ofstream out(path, std::ios::binary);
  out << testing_support::Ftyp() << Header(moov, "moov") << Header(udta, "udta") << Header(meta, "meta")
      << std::string(4, '\0') << Header(ilst, "ilst") << before;
  out.seekp(static_cast<std::streamoff>(hole), std::ios::cur);
  out << after;
  ASSERT_TRUE(out.good());
}

testing_support::RunResult RunLimited(const TempDir& dir, const std::string& args) {
  testing_support::RunOptions o;
  o.cwd = dir.path();
  return testing_support::Run(
      {"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" -quiet " + args, std::string(VANTILE_BINARY)}, o);
}

TEST(TagBounds, HugeMp4ItemsStayWithinMemory) {
  if (testing_support::Sanitized())
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  TempDir dir;
  // A 300 MB title: passed over unread, and the item after it still read.
  constexpr std::uint64_t kHuge = 300ull << 20;
  WriteMp4(dir.Join("huge title.mp4"),
           Header(8 + 16 + kHuge, "\251nam") + Header(16 + kHuge, "data") + BigEndian32(1) + BigEndian32(0),
           kHuge, TextItem("\251ART", "After"));
  // 4 Mi empty 8-byte atoms (32 MiB on disk), then the title.
  std::string atoms;
  for (int i = 0; i < 4 << 20; ++i) atoms += Header(8, "free");
  WriteMp4(dir.Join("many atoms.mp4"), atoms, 0, TextItem("\251nam", "Last"));
  // A title of exactly the bound is kept; one byte more and it is not.
  WriteMp4(dir.Join("at bound.mp4"), TextItem("\251nam", std::string(64 * 1024, 'a')), 0, "");
  WriteMp4(dir.Join("over bound.mp4"),
           TextItem("\251nam", std::string(64 * 1024 + 1, 'a')) + TextItem("\251ART", "Over"), 0, "");

  auto r = RunLimited(dir, "'huge title.mp4' 'many atoms.mp4' 'at bound.mp4' 'over bound.mp4'");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.Join("huge title.nfo")),
            std::string(kDeclaration) +
                "<episodedetails>\n  <title></title>\n  <showtitle>After</showtitle>\n</episodedetails>\n");
  EXPECT_EQ(ReadFile(dir.Join("many atoms.nfo")),
            std::string(kDeclaration) + "<episodedetails>\n  <title>Last</title>\n</episodedetails>\n");
  EXPECT_EQ(ReadFile(dir.Join("at bound.nfo")), std::string(kDeclaration) + "<episodedetails>\n  <title>" +
                                                    std::string(64 * 1024, 'a') +
                                                    "</title>\n</episodedetails>\n");
  EXPECT_EQ(ReadFile(dir.Join("over bound.nfo")),
            std::string(kDeclaration) +
                "<episodedetails>\n  <title></title>\n  <showtitle>Over</showtitle>\n</episodedetails>\n");
}

// A sidecar of the largest size taken, mostly one array that is passed
// over without being built, is read within the same limit; one byte more is
// refused.
TEST(TagBounds, LargestSidecarStaysWithinMemory) {
  if (testing_support::Sanitized())
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  TempDir dir;
  constexpr std::size_t kLargest = 32u << 20;
  std::string head = "{\"title\": \"Big\", \"formats\": [\"";
  std::string tail = "\"]}";
  std::string json = head + std::string(kLargest - head.size() - tail.size(), 'x') + tail;
  WriteMp4(dir.Join("big.mp4"), TextItem("\251nam", "Tag"), 0, "");
  dir.Write("big.info.json", json);
  WriteMp4(dir.Join("bigger.mp4"), TextItem("\251nam", "Tag"), 0, "");
  dir.Write("bigger.info.json", json + " ");
  auto r = RunLimited(dir, "-sidecar big.mp4 bigger.mp4");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(testing_support::StripLogTimes(r.err),
            "[error] Sidecar: \"bigger.mp4\": \"bigger.info.json\": larger than 32 MiB\n");
  EXPECT_EQ(ReadFile(dir.Join("big.nfo")),
            std::string(kDeclaration) + "<episodedetails>\n  <title>Big</title>\n</episodedetails>\n");
  EXPECT_EQ(ReadFile(dir.Join("bigger.nfo")),
            std::string(kDeclaration) + "<episodedetails>\n  <title>Tag</title>\n</episodedetails>\n");
}

}  // namespace

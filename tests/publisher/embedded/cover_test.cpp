#include "publisher/embedded/cover.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/matroska_builder.hpp"
#include "support/mp4_builder.hpp"
#include "support/temp_dir.hpp"

namespace publisher::embedded {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

std::string Image(const std::string& name) {
  return ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/images/" + name);
}

// "none", the cover's bytes, or "error: <message>".
std::string Cover(const std::string& path, std::uint64_t max_bytes = 1 << 20) {
  auto r = CoverWithPath(path, max_bytes);
  if (!r) return "error: " + r.error().message;
  return *r ? **r : "none";
}

// Files an encoder wrote, as download tools embed their thumbnails (see
// tests/fixtures/media/README.md); the others have none.
TEST(ReadCover, EncodedFiles) {
  struct Case {
    const char* file;
    std::string want;
  } cases[] = {
      {"cover.mp4", Image("thumb.png")},
      {"cover.mkv", Image("thumb.jpg")},
      {"cover.flac", Image("thumb.png")},
      {"cover.mp3", Image("thumb.jpg")},
      {"faststart.mp4", "none"},
      {"series.mkv", "none"},  // its one attachment is info.json
      {"tone.flac", "none"},
      {"tone.mp3", "none"},
      {"tone.ogg", "none"},
      {"pilot [ab12].webm", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Cover(std::string(VANTILE_MEDIA_FIXTURES) + "/" + c.file), c.want);
  }
}

TEST(ReadCover, BuiltFiles) {
  using testing_support::MatroskaAttachedFile;
  using testing_support::MatroskaFile;
  using testing_support::Mp4File;
  std::string jpg = Image("thumb.jpg"), png = Image("thumb.png"), webp = Image("thumb.webp");
  std::string large_mkv =
      MatroskaFile("T", {}, 256, "matroska",
                   {MatroskaAttachedFile("cover.jpg", "image/jpeg", jpg + std::string(1 << 20, 'x'))});
  struct Case {
    std::string name, bytes, want;
    std::uint64_t max_bytes = 1 << 20;
  } cases[] = {
      // The first picture of "covr", wherever the item stands.
      {"a.mp4", Mp4File({{"\251nam", "T"}, {"covr", jpg, 13}}), jpg},
      {"b.mp4", Mp4File({{"covr", png, 14}, {"\251nam", "T"}}, testing_support::MediaData::after_moov), png},
      {"c.mp4", Mp4File({{"\251nam", "T"}}), "none"},
      {"d.mp4", Mp4File({{"covr", jpg, 13}}),
       "error: cover larger than " + std::to_string(jpg.size() - 1) + " bytes", jpg.size() - 1},
      {"e.mp4", Mp4File({{"covr", jpg, 13}}).substr(0, 80), "error: mp4: cannot read atoms"},
      // A cover by name (any case, no type given) or by an image type.
      {"a.mkv", MatroskaFile("T", {}, 256, "matroska", {MatroskaAttachedFile("Cover.PNG", "", png)}), png},
      {"b.mkv",
       MatroskaFile("T", {}, 256, "webm",
                    {MatroskaAttachedFile("info.json", "application/json", "{}"),
                     MatroskaAttachedFile("thumb", "image/webp", webp)}),
       webp},
      {"c.mkv",
       MatroskaFile("T", {}, 256, "matroska",
                    {MatroskaAttachedFile("font.ttf", "application/x-truetype-font", "ttf")}),
       "none"},
      {"d.mkv", large_mkv, "error: cover larger than 1 MiB"},
      {"text.txt", "not media at all", "none"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cover(dir.Write(c.name, c.bytes), c.max_bytes), c.want);
  }
}

}  // namespace
}  // namespace publisher::embedded

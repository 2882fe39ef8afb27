#include "application/episode_art.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "application/write_command.hpp"
#include "support/recording_logger.hpp"
#include "support/temp_dir.hpp"

namespace application {
namespace {

using namespace std::string_literals;
using testing_support::RecordingLogger;

TEST(EpisodeArt, Names) {
  EXPECT_EQ(ThumbStem("shows/S01E01 Pilot.mkv"), "shows/S01E01 Pilot-thumb");
  EXPECT_EQ(ThumbStem("a.b/c"), "a.b/c-thumb");
  EXPECT_EQ(ThumbNames("a-thumb"), (std::vector<std::string>{"a-thumb.jpg", "a-thumb.jpeg", "a-thumb.png",
                                                             "a-thumb.webp", "a-thumb.gif", "a-thumb.tbn"}));
  EXPECT_EQ(DownloadedImageNames("d/v.x.mp4"),
            (std::vector<std::string>{"d/v.x.jpg", "d/v.x.jpeg", "d/v.x.png", "d/v.x.webp"}));
}

TEST(EpisodeArt, PlanTakesAnExistingThumbnailThenTheFirstDownloadedImage) {
  struct Case {
    std::set<std::string> present;
    ArtPlan want;
  } cases[] = {
      {{}, {}},
      {{"v.webp"}, {"", "v.webp"}},
      {{"v.webp", "v.png", "v.jpeg"}, {"", "v.jpeg"}},
      {{"v.webp", "v.jpg"}, {"", "v.jpg"}},
      // Any thumbnail already there wins, in whatever format.
      {{"v.jpg", "v-thumb.png"}, {"v-thumb.png", ""}},
      {{"v-thumb.tbn"}, {"v-thumb.tbn", ""}},
      {{"v-thumb.jpg", "v-thumb.png"}, {"v-thumb.jpg", ""}},
      // Other names are not the video's.
      {{"v.JPG", "v.mp4.jpg", "v-poster.jpg", "v.thumb.jpg"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.present));
    auto exists = [&](const std::string& p) { return c.present.contains(p); };
    EXPECT_EQ(PlanEpisodeArt("v.mp4", exists), c.want);
  }
}

TEST(EpisodeArt, CheckImage) {
  struct Case {
    std::string head;
    std::uint64_t size;
    std::string want;  // the extension, or the error
  } cases[] = {
      {"\xFF\xD8\xFF\xE0"s, 4, ".jpg"},
      {"\x89PNG\r\n\x1A\n"s, kMaxImageBytes, ".png"},
      {"RIFF\0\0\0\0WEBP"s, 12, ".webp"},
      {"GIF89a"s, 6, ".gif"},
      {"\xFF\xD8\xFF\xE0"s, kMaxImageBytes + 1, "larger than 20 MiB"},
      {"<html><body>Not Found"s, 100, "not a JPEG, PNG, WebP or GIF image"},
      {""s, 0, "not a JPEG, PNG, WebP or GIF image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    auto r = CheckImage(c.head, c.size);
    EXPECT_EQ(r ? std::string(platform::ImageExtension(*r)) : r.error().message, c.want);
  }
}

// The effects as scripted: the names present, the embedded cover, and what
// placing answers.
struct Scripted {
  std::set<std::string> present;
  platform::Result<std::string> placed = "v-thumb.png";
  platform::Result<std::optional<std::string>> cover = std::nullopt;
  std::vector<std::string> calls;

  ArtEffects Effects() {
    ArtEffects e;
    e.exists = [this](const std::string& p) { return present.contains(p); };
    e.place_file = [this](const std::string& source, const std::string& stem, ArtWrites writes) {
      calls.push_back(source + " -> " + stem + (writes == ArtWrites::none ? " (none)" : ""));
      return placed;
    };
    e.embedded_cover = [this](const std::string& path) {
      calls.push_back("cover of " + path);
      return cover;
    };
    e.place_bytes = [this](std::string_view bytes, const std::string& stem, ArtWrites writes) {
      calls.push_back(std::string(bytes) + " -> " + stem + (writes == ArtWrites::none ? " (none)" : ""));
      return placed;
    };
    return e;
  }
};

TEST(EpisodeArt, LinesForEachOutcome) {
  const std::string not_image = "not a JPEG, PNG, WebP or GIF image";
  struct Case {
    std::set<std::string> present;
    platform::Result<std::optional<std::string>> cover;
    platform::Result<std::string> placed;
    ArtWrites writes;
    std::vector<std::string> calls, info, error;
  } cases[] = {
      {{"v.jpg"},
       "COVER",
       "v-thumb.png",
       ArtWrites::real,
       {"v.jpg -> v-thumb"},
       {"[art] wrote: \"v-thumb.png\""},
       {}},
      {{"v.jpg"},
       std::nullopt,
       "v-thumb.png",
       ArtWrites::none,
       {"v.jpg -> v-thumb (none)"},
       {"[art] wrote: \"v-thumb.png\""},
       {}},
      {{"v.jpg", "v-thumb.webp"},
       "COVER",
       "",
       ArtWrites::real,
       {},
       {"[art] already exists: \"v-thumb.webp\""},
       {}},
      // No image beside it: the embedded cover, when there is one.
      {{}, std::nullopt, "", ArtWrites::real, {"cover of v.mp4"}, {}, {}},
      {{},
       "COVER",
       "v-thumb.jpg",
       ArtWrites::none,
       {"cover of v.mp4", "COVER -> v-thumb (none)"},
       {"[art] wrote: \"v-thumb.jpg\""},
       {}},
      {{"v.jpg"},
       std::nullopt,
       platform::Fail("\"v.jpg\": " + not_image),
       ArtWrites::real,
       {"v.jpg -> v-thumb"},
       {},
       {"[error] art: \"v.mp4\": \"v.jpg\": " + not_image}},
      {{},
       "COVER",
       platform::Fail(not_image),
       ArtWrites::real,
       {"cover of v.mp4", "COVER -> v-thumb"},
       {},
       {"[error] art: \"v.mp4\": embedded cover: " + not_image}},
      {{},
       platform::Fail("cover larger than 20 MiB"),
       "",
       ArtWrites::real,
       {"cover of v.mp4"},
       {},
       {"[error] art: \"v.mp4\": cover larger than 20 MiB"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.present) + " " + testing::PrintToString(c.calls));
    Scripted s{c.present, c.placed, c.cover, {}};
    RecordingLogger info, error;
    WriteEpisodeArt(platform::Context::Background(), "v.mp4", "", c.writes, info, error, s.Effects());
    EXPECT_EQ(s.calls, c.calls);
    EXPECT_EQ(info.lines, c.info);
    EXPECT_EQ(error.lines, c.error);
  }
}

// The address is fetched only when no local source has the image, and the
// fetched file takes the name its bytes give; a prefetched one is used as
// it is.
TEST(EpisodeArt, RemoteThumbnail) {
  testing_support::TempDir dir;
  std::string video = dir.Join("v.mp4");
  auto fetched = [&](std::string_view bytes) -> platform::Result<FetchedImage> {
    auto file = platform::fs::TemporaryFile::Beside(dir.Join("v-thumb"));
    if (!file) return std::unexpected(file.error());
    if (auto w = file->Write(bytes); !w) return std::unexpected(w.error());
    return FetchedImage{platform::ImageFormatOf(bytes), std::move(*file)};
  };
  struct Case {
    std::string name;
    std::set<std::string> present;
    platform::Result<std::optional<std::string>> cover;
    std::string remote;
    bool prefetched;
    platform::Result<std::string> fetch_gives;  // the bytes, or the error
    std::vector<std::string> fetches, info, error, files;
  } cases[] = {
      {"fetched",
       {},
       std::nullopt,
       "https://img.example/t",
       false,
       "GIF89a...",
       {"https://img.example/t"},
       {"[art] wrote: \"" + dir.Join("v-thumb.gif") + "\""},
       {},
       {"v-thumb.gif"}},
      {"prefetched",
       {},
       std::nullopt,
       "https://img.example/t",
       true,
       "\x89PNG\r\n\x1A\n..",
       {},
       {"[art] wrote: \"" + dir.Join("v-thumb.png") + "\""},
       {},
       {"v-thumb.png"}},
      {"failed",
       {},
       std::nullopt,
       "https://u:secret@img.example/t",
       false,
       platform::Fail("status 404 / Not Found"),
       {"https://u:secret@img.example/t"},
       {},
       {"[error] art: \"" + video + "\": \"https://u:xxxxx@img.example/t\": status 404 / Not Found"},
       {}},
      {"the cover wins",
       {},
       "GIF89a",
       "https://img.example/t",
       false,
       "",
       {},
       {"[art] wrote: \"cover\""},
       {},
       {}},
      {"a thumbnail exists",
       {dir.Join("v-thumb.jpg")},
       std::nullopt,
       "https://img.example/t",
       true,
       "GIF89a",
       {},
       {"[art] already exists: \"" + dir.Join("v-thumb.jpg") + "\""},
       {},
       {}},
      {"no address", {}, std::nullopt, "", false, "", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> fetches;
    ArtEffects e;
    e.exists = [&](const std::string& p) { return c.present.contains(p); };
    e.embedded_cover = [&](const std::string&) { return c.cover; };
    e.place_bytes = [](std::string_view, const std::string&, ArtWrites) { return std::string("cover"); };
    e.fetch = [&](const platform::Context&, const std::string& url, const std::string&, ArtWrites) {
      fetches.push_back(url);
      if (!c.fetch_gives) return platform::Result<FetchedImage>(std::unexpected(c.fetch_gives.error()));
      return fetched(*c.fetch_gives);
    };
    EXPECT_EQ(WouldFetch(video, c.remote, e), !c.remote.empty() && c.present.empty() && !*c.cover);
    std::optional<Prefetched> prefetched;
    if (c.prefetched) prefetched = Prefetched{fetched(*c.fetch_gives), {}};
    RecordingLogger info, error;
    WriteEpisodeArt(platform::Context::Background(), video, c.remote, ArtWrites::real, info, error, e,
                    std::move(prefetched));
    EXPECT_EQ(fetches, c.fetches);
    EXPECT_EQ(info.lines, c.info);
    EXPECT_EQ(error.lines, c.error);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      files.push_back(entry.path().filename().string());
      std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(files, c.files);
  }
}

// The system's placing on real files: the extension follows the bytes, and
// without writes nothing appears.
TEST(EpisodeArt, SystemPlaceFile) {
  testing_support::TempDir dir;
  dir.Write("v.jpg", "\x89PNG\r\n\x1A\n rest of a PNG"s);
  dir.Write("page.jpg", "<!DOCTYPE html>"s);
  ArtEffects e = SystemArtEffects();
  auto dry = e.place_file(dir.Join("v.jpg"), dir.Join("v-thumb"), ArtWrites::none);
  ASSERT_TRUE(dry) << dry.error().message;
  EXPECT_EQ(*dry, dir.Join("v-thumb.png"));
  EXPECT_FALSE(testing_support::Exists(dir.Join("v-thumb.png")));
  auto real = e.place_file(dir.Join("v.jpg"), dir.Join("v-thumb"), ArtWrites::real);
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_EQ(testing_support::ReadFile(dir.Join("v-thumb.png")), "\x89PNG\r\n\x1A\n rest of a PNG"s);
  auto html = e.place_file(dir.Join("page.jpg"), dir.Join("page-thumb"), ArtWrites::real);
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().message, "\"" + dir.Join("page.jpg") + "\": not a JPEG, PNG, WebP or GIF image");
  EXPECT_FALSE(testing_support::Exists(dir.Join("page-thumb.jpg")));
}

}  // namespace
}  // namespace application

namespace application {
namespace {

// Through the write command: with -art a media file's art follows its
// document, kept or written; a dry run prints the same lines and places
// nothing.
TEST(EpisodeArt, ThroughTheWriteCommandAndDryRun) {
  for (bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run);
    testing_support::TempDir dir;
    std::string kept = dir.Write("kept.mp4", "not read: its document is kept");
    dir.Write("kept.nfo", "kept\n");
    dir.Write("kept.jpg", "\xFF\xD8\xFF\xE0 a JPEG");
    std::string page = dir.Write("page.html", R"(<html><head><meta property="og:title" content="P"></head>)");
    dir.Write("page.jpg", "\xFF\xD8\xFF\xE0 not a video's");
    RecordingLogger info, error;
    WriteEffects effects = SystemWriteEffects();
    effects.write_file = [](const std::string&, std::string_view) { return platform::Status(); };
    effects.error = &error;
    WriteOptions options;
    options.art = true;
    options.dry_run = dry_run;
    writeCommand(platform::Context::Background(), {kept, page}, options, info, effects);
    EXPECT_EQ(info.lines, (std::vector<std::string>{
                              "[nfo] already exists: " + dir.Join("kept.nfo"),
                              "[art] wrote: \"" + dir.Join("kept-thumb.jpg") + "\"",
                              "[arg] local html: \"" + page + "\"",
                              "[nfo] wrote: \"" + dir.Join("page.nfo") + "\"",
                          }));
    EXPECT_EQ(error.lines, std::vector<std::string>{});
    EXPECT_EQ(testing_support::Exists(dir.Join("kept-thumb.jpg")), !dry_run);
    EXPECT_FALSE(testing_support::Exists(dir.Join("page-thumb.jpg")));
  }
}

}  // namespace
}  // namespace application

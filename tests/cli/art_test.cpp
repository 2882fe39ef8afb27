// -art through the built binary: real pictures (the fixtures ffmpeg wrote)
// beside media files made by the MP4 builder, and what is at the
// thumbnail's name before the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::In;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

std::string Image(const std::string& name) {
  return ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/images/" + name);
}

std::string Video(const std::string& title) { return testing_support::Mp4File({{"\251nam", title}}); }

ino_t Inode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// The lines of a media file whose document is written.
std::string Written(const std::string& stem) {
  return "vantile: [arg] local media: \"" + stem + ".mp4\"\nvantile: [nfo] wrote: \"" + stem + ".nfo\"\n";
}

TEST(Art, TheImageBesideTheVideoIsLinkedUnderItsFormatsExtension) {
  struct Case {
    std::string image, fixture, thumb;
  } cases[] = {
      {"v.jpg", "thumb.jpg", "v-thumb.jpg"},
      {"v.jpeg", "thumb.jpg", "v-thumb.jpg"},
      {"v.png", "thumb.png", "v-thumb.png"},
      {"v.webp", "thumb.webp", "v-thumb.webp"},
      // The bytes decide, not the name the download gave them.
      {"v.jpg", "thumb.png", "v-thumb.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image + " holding " + c.fixture);
    TempDir dir;
    dir.Write("v.mp4", Video("Pilot"));
    dir.Write(c.image, Image(c.fixture));
    auto r = RunVantile({"-art", "v.mp4"}, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.out), Written("v") + "vantile: [art] wrote: \"" + c.thumb + "\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir.Join(c.thumb)), Image(c.fixture));
    EXPECT_EQ(Inode(dir.Join(c.thumb)), Inode(dir.Join(c.image)));
    EXPECT_NE(ReadFile(dir.Join("v.nfo")).find("<title>Pilot</title>"), std::string::npos);
    std::vector<std::string> names = {c.image, c.thumb, "v.mp4", "v.nfo"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(dir.path()), names);
  }
}

// Without an image beside it, the cover inside the file; an image beside it
// wins over the cover; a file with neither gets nothing and no line.
TEST(Art, TheEmbeddedCoverWhenNoImageLiesBeside) {
  TempDir dir;
  dir.Write("mp4.mp4", testing_support::Mp4File({{"\251nam", "Mp4"}, {"covr", Image("thumb.png"), 14}}));
  dir.Write("both.mp4", testing_support::Mp4File({{"\251nam", "Both"}, {"covr", Image("thumb.png"), 14}}));
  dir.Write("both.webp", Image("thumb.webp"));
  dir.Write("none.mp4", Video("None"));
  dir.Write("html.mp4", testing_support::Mp4File({{"\251nam", "Html"}, {"covr", "<html>", 13}}));
  std::filesystem::copy_file(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/media/cover.mkv",
                             dir.Join("mkv.mkv"));
  auto r = RunVantile({"-art", "mp4.mp4", "both.mp4", "none.mp4", "html.mp4", "mkv.mkv"}, In(dir));
  EXPECT_EQ(StripLogTimes(r.out), Written("mp4") + "vantile: [art] wrote: \"mp4-thumb.png\"\n" +
                                      Written("both") + "vantile: [art] wrote: \"both-thumb.webp\"\n" +
                                      Written("none") + Written("html") +
                                      "vantile: [arg] local media: \"mkv.mkv\"\n"
                                      "vantile: [nfo] wrote: \"mkv.nfo\"\n"
                                      "vantile: [art] wrote: \"mkv-thumb.jpg\"\n");
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] art: \"html.mp4\": embedded cover: not a JPEG, PNG, WebP or GIF image\n");
  EXPECT_EQ(ReadFile(dir.Join("mp4-thumb.png")), Image("thumb.png"));
  EXPECT_EQ(ReadFile(dir.Join("both-thumb.webp")), Image("thumb.webp"));
  EXPECT_EQ(ReadFile(dir.Join("mkv-thumb.jpg")), Image("thumb.jpg"));
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"both-thumb.webp", "both.mp4", "both.nfo", "both.webp", "html.mp4",
                                      "html.nfo", "mkv-thumb.jpg", "mkv.mkv", "mkv.nfo", "mp4-thumb.png",
                                      "mp4.mp4", "mp4.nfo", "none.mp4", "none.nfo"}));
}

TEST(Art, AKeptDocumentsVideoGetsItsArtAndArtIsNeverReplaced) {
  TempDir dir;
  dir.Write("a.mp4", Video("A"));
  dir.Write("a.nfo", "hand-written\n");
  dir.Write("a.webp", Image("thumb.webp"));
  dir.Write("b.mp4", Video("B"));
  dir.Write("b.jpg", Image("thumb.jpg"));
  // Picked by hand, in another format than the download's.
  dir.Write("b-thumb.png", Image("thumb.png"));
  auto first = RunVantile({"-art", "a.mp4", "b.mp4"}, In(dir));
  EXPECT_EQ(StripLogTimes(first.out),
            "vantile: [nfo] already exists: a.nfo\n"
            "vantile: [art] wrote: \"a-thumb.webp\"\n" +
                Written("b") + "vantile: [art] already exists: \"b-thumb.png\"\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(ReadFile(dir.Join("a.nfo")), "hand-written\n");
  EXPECT_EQ(ReadFile(dir.Join("a-thumb.webp")), Image("thumb.webp"));
  EXPECT_FALSE(testing_support::Exists(dir.Join("b-thumb.jpg")));

  // -replace is about documents: the images stay as they are, even when the
  // download's image is replaced (as tools replace files: a new one renamed
  // over it, so the link keeps the old picture).
  dir.Write("a.webp.part", Image("thumb.png"));
  std::filesystem::rename(dir.Join("a.webp.part"), dir.Join("a.webp"));
  auto again = RunVantile({"-art", "-replace", "a.mp4", "b.mp4"}, In(dir));
  EXPECT_EQ(StripLogTimes(again.out), Written("a") + "vantile: [art] already exists: \"a-thumb.webp\"\n" +
                                          Written("b") + "vantile: [art] already exists: \"b-thumb.png\"\n");
  EXPECT_EQ(ReadFile(dir.Join("a-thumb.webp")), Image("thumb.webp"));
  EXPECT_EQ(ReadFile(dir.Join("b-thumb.png")), Image("thumb.png"));
}

// Whatever is at the thumbnail's name counts as the thumbnail: a link is
// not followed (not even to nothing), a pipe is not opened.
TEST(Art, LinksAndPipesAtTheThumbnailsNameAreKept) {
  TempDir dir;
  dir.Write("a.mp4", Video("A"));
  dir.Write("a.jpg", Image("thumb.jpg"));
  ASSERT_EQ(::symlink("elsewhere.jpg", dir.Join("a-thumb.jpg").c_str()), 0);
  dir.Write("b.mp4", Video("B"));
  dir.Write("b.png", Image("thumb.png"));
  ASSERT_EQ(::mkfifo(dir.Join("b-thumb.png").c_str(), 0644), 0);
  auto r = RunVantile({"-art", "a.mp4", "b.mp4"}, In(dir));
  EXPECT_EQ(StripLogTimes(r.out), Written("a") + "vantile: [art] already exists: \"a-thumb.jpg\"\n" +
                                      Written("b") + "vantile: [art] already exists: \"b-thumb.png\"\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(testing_support::Exists(dir.Join("elsewhere.jpg")));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.Join("b-thumb.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A source that is no whole image is one line; the document is written all
// the same and nothing appears at the thumbnail's name.
TEST(Art, SourcesThatAreNotImages) {
  struct Case {
    std::string name;
    std::string reason;
  } cases[] = {
      {"page", "not a JPEG, PNG, WebP or GIF image"},
      {"empty", "not a JPEG, PNG, WebP or GIF image"},
      {"large", "larger than 20 MiB"},
      {"fifo", "not a regular file"},
      {"folder", "not a regular file"},
  };
  TempDir dir;
  dir.Write("page.jpg", "<!DOCTYPE html><title>404 Not Found</title>");
  dir.Write("empty.png", "");
  // 20 MiB and one byte behind a JPEG signature, sparse.
  dir.Write("large.jpg", Image("thumb.jpg"));
  ASSERT_EQ(::truncate(dir.Join("large.jpg").c_str(), (20 << 20) + 1), 0);
  ASSERT_EQ(::mkfifo(dir.Join("fifo.jpg").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.Join("folder.webp"));
  std::vector<std::string> args = {"-art"};
  std::string out, err;
  for (const auto& c : cases) {
    dir.Write(c.name + ".mp4", Video(c.name));
    args.push_back(c.name + ".mp4");
    out += Written(c.name);
    std::string image = c.name + (c.name == "empty" ? ".png" : c.name == "folder" ? ".webp" : ".jpg");
    err += "[error] art: \"" + c.name + ".mp4\": \"" + image + "\": " + c.reason + "\n";
  }
  auto r = RunVantile(args, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), out);
  EXPECT_EQ(StripLogTimes(r.err), err);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(testing_support::Exists(dir.Join(c.name + ".nfo")));
    for (const char* ext : {".jpg", ".png", ".webp", ".gif"}) {
      EXPECT_FALSE(testing_support::Exists(dir.Join(c.name + "-thumb" + ext)));
    }
  }
}

// Without the flag the run is the one it always was; the configuration file
// turns it on as the flag does; -jobs 4 gives the lines of -jobs 1.
TEST(Art, OptInFromFlagOrConfigurationAndTheSameUnderJobs) {
  auto library = [](const TempDir& dir) {
    for (int i = 0; i < 6; ++i) {
      std::string n = "e" + std::to_string(i);
      dir.Write(n + ".mp4", Video(n));
      if (i % 3 != 2) dir.Write(n + (i % 2 ? ".png" : ".jpg"), Image(i % 2 ? "thumb.png" : "thumb.jpg"));
    }
    dir.Write("e1.nfo", "kept\n");
    dir.Write("art.conf", "art = true\n");
  };
  std::vector<std::string> media = {"e0.mp4", "e1.mp4", "e2.mp4", "e3.mp4", "e4.mp4", "e5.mp4"};
  auto run = [&](std::vector<std::string> flags) {
    TempDir dir;
    library(dir);
    flags.insert(flags.end(), media.begin(), media.end());
    auto r = RunVantile(flags, In(dir));
    EXPECT_EQ(r.err, "");
    return StripLogTimes(r.out) + "files: " + testing::PrintToString(Names(dir.path()));
  };
  std::string plain = run({});
  EXPECT_EQ(plain.find("[art]"), std::string::npos);
  EXPECT_EQ(plain.find("-thumb"), std::string::npos);
  std::string with_art = run({"-art"});
  EXPECT_NE(with_art.find("vantile: [art] wrote: \"e4-thumb.jpg\"\n"), std::string::npos) << with_art;
  EXPECT_NE(with_art.find("vantile: [nfo] already exists: e1.nfo\nvantile: [art] wrote: \"e1-thumb.png\"\n"),
            std::string::npos)
      << with_art;
  EXPECT_EQ(run({"-config", "art.conf"}), with_art);
  EXPECT_EQ(run({"-art", "-jobs", "4"}), with_art);
}

// An embedded cover is written through a temporary file; an interrupt as it
// is moved into place leaves the whole image and no temporary file, and
// ends the run by the signal.
TEST(Art, AnInterruptAsAnImageIsMovedIntoPlace) {
  TempDir dir;
  for (const char* name : {"a", "b"}) {
    dir.Write(std::string(name) + ".mp4",
              testing_support::Mp4File({{"\251nam", name}, {"covr", Image("thumb.png"), 14}}));
    // Kept, so that the one rename of the run is the image's.
    dir.Write(std::string(name) + ".nfo", "kept\n");
  }
  RunOptions o = In(dir);
  o.env["SHIM"] = VANTILE_SIGNAL_AT_RENAME;
  o.env["VANTILE_TEST_SIGNAL_AT_RENAME"] = std::to_string(SIGINT);
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  auto r = testing_support::Run({"/bin/sh", "-c", "LD_PRELOAD=\"$SHIM\" \"$0\" \"$@\"; echo \"status $?\"",
                                 VANTILE_BINARY, "-art", "a.mp4", "b.mp4"},
                                o);
  // With -art the interrupt is taken by a watch that cancels the run: the
  // image under way is named and shown; the next may still be begun before
  // the run sees the cancel, and is whole if it is.
  std::string out = StripLogTimes(r.out.substr(0, r.out.rfind("status")));
  EXPECT_TRUE(
      out.starts_with("vantile: [nfo] already exists: a.nfo\nvantile: [art] wrote: \"a-thumb.png\"\n"))
      << out;
  EXPECT_EQ(r.out.substr(r.out.rfind("status")), "status 130\n");
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir.Join("a-thumb.png")), Image("thumb.png"));
  if (testing_support::Exists(dir.Join("b-thumb.png"))) {
    EXPECT_EQ(ReadFile(dir.Join("b-thumb.png")), Image("thumb.png"));
  }
  EXPECT_EQ(testing_support::Leftovers(dir.path()), std::vector<std::string>{});
}

}  // namespace

#include "write_command.hpp"

#include <gtest/gtest.h>

namespace vantile {
namespace {

TEST(WriteCommand, ExtensionAndOutputPath) {
  struct Case {
    std::string arg, ext, output;
  } cases[] = {
      {"Show.S01E02.MKV", ".MKV", "Show.S01E02.nfo"},
      {"clip", "", "clip.nfo"},
      {"dir.old/clip", "", "dir.old/clip.nfo"},
      {"archive.d/readme", "", "archive.d/readme.nfo"},
      {"", "", ".nfo"},
      {"Episode.HTML", ".HTML", "Episode.nfo"},
      {"/abs/path/.hidden", ".hidden", "/abs/path/.nfo"},
      {"trailing.", ".", "trailing.nfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(Extension(c.arg), c.ext);
    EXPECT_EQ(OutputPath(c.arg), c.output);
  }
}

TEST(WriteCommand, LocalKind) {
  struct Case {
    std::string ext, type;
    Kind kind;
  } cases[] = {
      {".html", "", Kind::html},        {".htm", "", Kind::html},
      {".xhtml", "text/html", Kind::html}, {".mp4", "", Kind::media},
      {".mkv", "video/x-matroska", Kind::media}, {".txt", "text/plain", Kind::unknown},
      {"", "", Kind::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext + " " + c.type);
    EXPECT_EQ(LocalKind(c.ext, c.type), c.kind);
  }
}

TEST(WriteCommand, FileNameFromTitle) {
  struct Case {
    std::string title, name;
  } cases[] = {
      {"", "untitled.nfo"},
      {"Episode 1: Pilot", "Episode-1--Pilot.nfo"},
      {"Café ½", "Café-½.nfo"},
      {"   ", "---.nfo"},
      {"a/b", "a-b.nfo"},
      {"..", "--.nfo"},
      {"snake_case-name", "snake_case-name.nfo"},
      {"bad\xff\xfe", "bad--.nfo"},
      {"e\xcc\x81", "e-.nfo"},  // a combining mark is not a letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(FileNameFromTitle(c.title), c.name);
  }
}

}  // namespace
}  // namespace vantile

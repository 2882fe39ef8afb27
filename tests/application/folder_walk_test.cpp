#include "application/folder_walk.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/recording_logger.hpp"

namespace application {
namespace {

using Type = FolderEntry::Type;

// The host's tables as a typical Linux system has them.
std::string MediaType(const std::string& lower_ext) {
  static const std::map<std::string, std::string> types = {
      {".mkv", "video/x-matroska"},  {".webm", "video/webm"},          {".jpg", "image/jpeg"},
      {".json", "application/json"}, {".srt", "application/x-subrip"}, {".txt", "text/plain"},
      {".html", "text/html"},
  };
  auto it = types.find(lower_ext);
  return it == types.end() ? "" : it->second;
}

TEST(FolderWalk, PartialDownloads) {
  const std::set<std::string> siblings = {"Pilot.mp4", "Pilot.mp4.part", "Late.mkv", "Late.mkv.ytdl",
                                          "Done.mp4"};
  struct Case {
    const char* name;
    bool partial;
  } cases[] = {
      {"Pilot.mp4", true},                             // its ".part" is beside it
      {"Pilot.mp4.part", true},   {"Late.mkv", true},  // its ".ytdl" is beside it
      {"Late.mkv.ytdl", true},    {"Late.mkv.part-Frag12", true},
      {"Pilot.f137.mp4", true},   {"Pilot.f251.webm", true},
      {"Pilot.f140-1.m4a", true}, {"Pilot.temp.mp4", true},
      {"Done.mp4", false},        {"Done.f.mp4", false},
      {"Done.fx1.mp4", false},    {"f137.mp4", false},
      {"Episode.temp", false},    {"Temp.Notes.S01E01.mp4", false},
      {"Done.f137x.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPartialDownload(c.name, siblings), c.partial);
  }
}

TEST(FolderWalk, ChoiceOfEachEntry) {
  const std::set<std::string> siblings = {"Pilot.mp4", "Pilot.mp4.part"};
  struct Case {
    FolderEntry entry;
    Take take;
  } cases[] = {
      {{"Clip.mp4", Type::file}, Take::media},      {{"Clip.MP4", Type::file}, Take::media},
      {{"Clip.mkv", Type::file}, Take::media},      {{"Clip.webm", Type::link_to_file}, Take::media},
      {{"Season 1", Type::folder}, Take::descend},  {{"Clip.mp4", Type::folder}, Take::descend},
      {{".hidden", Type::folder}, Take::pass},      {{".Clip.mp4", Type::file}, Take::pass},
      {{"Up", Type::link_to_folder}, Take::pass},   {{"Dangling.mp4", Type::other}, Take::pass},
      {{"Pilot.mp4", Type::file}, Take::pass},      {{"Pilot.f137.mp4", Type::file}, Take::pass},
      {{"Clip.info.json", Type::file}, Take::pass}, {{"Clip.jpg", Type::file}, Take::pass},
      {{"Clip.en.srt", Type::file}, Take::pass},    {{"Clip.nfo", Type::file}, Take::pass},
      {{"Clip.html", Type::file}, Take::pass},      {{"notes.txt", Type::file}, Take::pass},
      {{"README", Type::file}, Take::pass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.name);
    EXPECT_EQ(Choose(c.entry, siblings, MediaType), c.take);
  }
}

TEST(FolderWalk, IgnoredFolders) {
  EXPECT_TRUE(IsIgnoredFolder({".nomedia", "a.mp4"}));
  EXPECT_TRUE(IsIgnoredFolder({".ignore"}));
  EXPECT_FALSE(IsIgnoredFolder({"nomedia", ".nomedia.txt", "a.mp4"}));
}

// A scripted tree: each folder's listing, or the error it gives.
struct ScriptedTree {
  std::map<std::string, FolderListing> folders;
  std::map<std::string, std::string> unreadable;  // path -> error text

  WalkEffects Effects() {
    WalkEffects effects;
    effects.list = [this](const std::string&, const std::string& path) -> platform::Result<FolderListing> {
      if (auto it = unreadable.find(path); it != unreadable.end()) return platform::Fail(it->second);
      return folders.at(path);
    };
    effects.is_folder = [this](const std::string& path) {
      return folders.contains(path) || unreadable.contains(path);
    };
    effects.media_type = MediaType;
    return effects;
  }
};

FolderListing Listing(std::uint64_t inode, std::vector<FolderEntry> entries) {
  return FolderListing{1, inode, std::move(entries)};
}

TEST(FolderWalk, FilesInByteOrderBeforeSubFoldersDepthFirst) {
  ScriptedTree tree;
  // Listed out of order, with names whose byte order differs from the
  // alphabet's: capitals and "_" before small letters, UTF-8 last.
  tree.folders["lib"] = Listing(2, {{"b.mp4", Type::file},
                                    {"Show", Type::folder},
                                    {"\xc3\xa9t\xc3\xa9.mp4", Type::file},
                                    {"A.mkv", Type::file},
                                    {"_x.webm", Type::file},
                                    {"Other", Type::folder},
                                    {"cover.jpg", Type::file}});
  tree.folders["lib/Other"] = Listing(3, {{"o.mp4", Type::file}, {"Quiet", Type::folder}});
  tree.folders["lib/Other/Quiet"] = Listing(4, {{".nomedia", Type::other}, {"q.mp4", Type::file}});
  tree.folders["lib/Show"] = Listing(5, {{"Season 2", Type::folder},
                                         {"Season 1", Type::folder},
                                         {"locked", Type::folder},
                                         {"extra.mp4", Type::file}});
  tree.folders["lib/Show/Season 1"] = Listing(6, {{"e2.mp4", Type::file}, {"e1.mp4", Type::file}});
  tree.folders["lib/Show/Season 2"] = Listing(7, {{"e3.mp4", Type::file}, {"Again", Type::folder}});
  // A bind mount of the show inside itself: walked once.
  tree.folders["lib/Show/Season 2/Again"] = Listing(5, {{"extra.mp4", Type::file}});
  tree.unreadable["lib/Show/locked"] = "open lib/Show/locked: Permission denied";
  // The argument itself is walked even with a marker, and may be hidden.
  tree.folders[".hidden/"] = Listing(8, {{".ignore", Type::other}, {"h.mp4", Type::file}});
  tree.unreadable["gone"] = "open gone: No such file or directory";

  testing_support::RecordingLogger error;
  int unreadable = 0;
  std::vector<std::string> args = {"lib", "https://example.com/a.mp4", "notes.txt", ".hidden/", "gone"};
  auto out = ExpandFolders(platform::Context::Background(), args, tree.Effects(), error, unreadable);
  EXPECT_EQ(out, (std::vector<std::string>{
                     "lib/A.mkv",
                     "lib/_x.webm",
                     "lib/b.mp4",
                     "lib/\xc3\xa9t\xc3\xa9.mp4",
                     "lib/Other/o.mp4",
                     "lib/Show/extra.mp4",
                     "lib/Show/Season 1/e1.mp4",
                     "lib/Show/Season 1/e2.mp4",
                     "lib/Show/Season 2/e3.mp4",
                     "https://example.com/a.mp4",
                     "notes.txt",
                     ".hidden/h.mp4",
                 }));
  EXPECT_EQ(error.lines, (std::vector<std::string>{
                             "[error] Folder: \"lib/Show/locked\": open lib/Show/locked: Permission denied",
                             "[error] Folder: \"gone\": open gone: No such file or directory",
                         }));
  EXPECT_EQ(unreadable, 2);
}

// Deep trees cost no call frames: a chain deeper than a walk by recursive
// calls would survive under the sanitizers.
TEST(FolderWalk, DeepChainWithoutRecursion) {
  constexpr int kDepth = 10000;
  WalkEffects effects;
  effects.is_folder = [](const std::string&) { return true; };
  effects.media_type = MediaType;
  int depth = 0;
  effects.list = [&depth](const std::string&, const std::string&) -> platform::Result<FolderListing> {
    ++depth;
    FolderListing listing{1, static_cast<std::uint64_t>(depth), {}};
    if (depth < kDepth) listing.entries.push_back({"d", Type::folder});
    if (depth == kDepth) listing.entries.push_back({"end.mp4", Type::file});
    return listing;
  };
  testing_support::RecordingLogger error;
  int unreadable = 0;
  auto out = ExpandFolders(platform::Context::Background(), {"r"}, effects, error, unreadable);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].ends_with("/d/end.mp4"));
  EXPECT_EQ(depth, kDepth);
}

TEST(FolderWalk, RunLine) {
  RunCount count{12, 3, 1};
  EXPECT_EQ(RunLine(count, 0), "[run] 12 written, 3 already there, 1 failed");
  EXPECT_EQ(RunLine(count, 2), "[run] 12 written, 3 already there, 3 failed");
  EXPECT_EQ(RunLine(RunCount{}, 0), "[run] 0 written, 0 already there, 0 failed");
}

}  // namespace
}  // namespace application

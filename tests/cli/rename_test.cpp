// -rename under -tvshow: media files whose names the media centres would not
// read as their episodes get their season and episode in front, with the
// files named alike; -jobs 8 as -jobs 1; a second run moves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::In;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const std::string kShow = "lib/Night Desk/";

std::string Record(const std::string& title, const std::string& id, const std::string& date) {
  return "{\"id\": \"" + id + "\", \"title\": \"" + title + "\", \"upload_date\": \"" + date +
         "\", \"webpage_url\": \"https://video.example.com/watch?v=" + id + "\"}";
}

void MakeShow(const TempDir& dir) {
  dir.Write(kShow + "Night Desk 2023-05-01.mp4", Mp4File({{"\251nam", "First"}}));
  dir.Write(kShow + "20230501 The Long Shift.mp4", Mp4File({{"\251nam", "The Long Shift"}}));
  dir.Write(kShow + "20230501 The Long Shift.en.vtt", "WEBVTT\n");
  dir.Write(kShow + "01-05-2023 Day First.mp4", Mp4File({{"\251nam", "Day First"}}));
  dir.Write(kShow + "Night Desk S01E02.mp4", Mp4File({{"\251nam", "Keyed"}}));
  dir.Write(kShow + "Quiet Hours [aB3dE5fG7hI].mp4", Mp4File({{"\251nam", "Quiet Hours"}}));
  dir.Write(kShow + "Quiet Hours [aB3dE5fG7hI].info.json", Record("Quiet Hours", "aB3dE5fG7hI", "20230502"));
  dir.Write(kShow + "Quiet Hours [aB3dE5fG7hI]-thumb.jpg", "not really a picture");
  dir.Write(kShow + "Season 2024/Plain 20240103.mp4", Mp4File({{"\251nam", "New Year"}}));
  dir.Write(kShow + "Season 2024/Midnight [zZ9yY8xX7wV].mp4", Mp4File({{"\251nam", "Midnight"}}));
  dir.Write(kShow + "Season 2024/Midnight [zZ9yY8xX7wV].info.json",
            Record("Midnight", "zZ9yY8xX7wV", "20240104"));
}

// Every file below `root` and its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string path = std::filesystem::relative(it->path(), root).string();
    // The runs' own caches are no part of the library.
    if (path.starts_with(".cache/")) continue;
    tree[path] = ReadFile(it->path().string());
  }
  return tree;
}

std::map<std::string, std::string> Names(const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> names;
  for (const auto& [path, bytes] : tree) {
    if (!path.ends_with(".nfo")) names[path] = "";
  }
  return names;
}

TEST(Rename, ALibraryOfEveryKindOfName) {
  TempDir one;
  MakeShow(one);
  RunResult r1 = RunVantile({"-recursive", "-tvshow", "-sidecar", "-rename", "-jobs", "1", "lib"}, In(one));
  TempDir eight;
  MakeShow(eight);
  RunResult r8 = RunVantile({"-recursive", "-tvshow", "-sidecar", "-rename", "-jobs", "8", "lib"}, In(eight));
  EXPECT_EQ(r1.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r1.err), "");
  EXPECT_EQ(StripLogTimes(r8.out), StripLogTimes(r1.out));
  EXPECT_EQ(StripLogTimes(r8.err), StripLogTimes(r1.err));
  const auto tree = Tree(one.path());
  EXPECT_EQ(Tree(eight.path()), tree);

  // Dated and keyed names stay; a day-first name has no date to number it
  // by; the others move with the files named alike.
  const std::string Q = "vantile: [rename] \"" + kShow;
  for (const char* line : {
           "20230501 The Long Shift.mp4\" -> \"lib/Night Desk/S2023E50101 20230501 The Long Shift.mp4\"\n",
           "20230501 The Long Shift.en.vtt\" -> \"lib/Night Desk/S2023E50101 20230501 The Long "
           "Shift.en.vtt\"\n",
           "Quiet Hours [aB3dE5fG7hI].mp4\" -> \"lib/Night Desk/S2023E50201 Quiet Hours "
           "[aB3dE5fG7hI].mp4\"\n",
           "Season 2024/Plain 20240103.mp4\" -> \"lib/Night Desk/Season 2024/S2024E10301 Plain "
           "20240103.mp4\"\n",
       }) {
    EXPECT_NE(StripLogTimes(r1.out).find(Q + line), std::string::npos) << line << r1.out;
  }
  std::map<std::string, std::string> expected = {
      {kShow + "01-05-2023 Day First.mp4", ""},
      {kShow + "Night Desk 2023-05-01.mp4", ""},
      {kShow + "Night Desk S01E02.mp4", ""},
      {kShow + "S2023E50101 20230501 The Long Shift.en.vtt", ""},
      {kShow + "S2023E50101 20230501 The Long Shift.mp4", ""},
      {kShow + "S2023E50201 Quiet Hours [aB3dE5fG7hI]-thumb.jpg", ""},
      {kShow + "S2023E50201 Quiet Hours [aB3dE5fG7hI].info.json", ""},
      {kShow + "S2023E50201 Quiet Hours [aB3dE5fG7hI].mp4", ""},
      {kShow + "Season 2024/S2024E10301 Plain 20240103.mp4", ""},
      {kShow + "Season 2024/S2024E10401 Midnight [zZ9yY8xX7wV].info.json", ""},
      {kShow + "Season 2024/S2024E10401 Midnight [zZ9yY8xX7wV].mp4", ""},
  };
  EXPECT_EQ(Names(tree), expected);
  // Each document is written under the new name, and no hint is left for them.
  EXPECT_TRUE(tree.contains(kShow + "S2023E50101 20230501 The Long Shift.nfo"));
  EXPECT_TRUE(tree.contains(kShow + "Season 2024/S2024E10401 Midnight [zZ9yY8xX7wV].nfo"));
  EXPECT_FALSE(tree.contains(kShow + "20230501 The Long Shift.nfo"));
  EXPECT_EQ(StripLogTimes(r1.out).find("hint: \"lib/Night Desk/S20"), std::string::npos) << r1.out;

  // A second run, replacing or not, moves nothing.
  for (const char* replace : {"-replace=false", "-replace"}) {
    RunResult again = RunVantile({"-recursive", "-tvshow", "-sidecar", "-rename", replace, "lib"}, In(one));
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(again.out.find("[rename]"), std::string::npos) << again.out;
    EXPECT_EQ(Tree(one.path()), tree) << replace;
  }
}

// A dry run says the moves and the art under the new names, as the real run
// does, and leaves the library as it was.
TEST(Rename, ADryRunSaysTheMovesAndTheArtAndChangesNothing) {
  TempDir dry;
  TempDir real;
  for (const TempDir* dir : {&dry, &real}) {
    MakeShow(*dir);
    dir->Write(kShow + "Season 2024/Midnight [zZ9yY8xX7wV].jpg", "\xFF\xD8\xFF\xE0 a picture");
  }
  const std::vector<std::string> args = {"-recursive", "-tvshow", "-sidecar", "-rename", "-art", "lib"};
  auto before = Tree(dry.path());
  std::vector<std::string> dry_args = args;
  dry_args.insert(dry_args.begin(), "-dry-run");
  RunResult said = RunVantile(dry_args, In(dry));
  RunResult done = RunVantile(args, In(real));
  EXPECT_EQ(Tree(dry.path()), before);
  EXPECT_EQ(StripLogTimes(said.out), StripLogTimes(done.out));
  EXPECT_EQ(said.err, done.err);
  EXPECT_NE(
      done.out.find("[art] wrote: \"" + kShow + "Season 2024/S2024E10401 Midnight [zZ9yY8xX7wV]-thumb.jpg\""),
      std::string::npos)
      << done.out;
}

TEST(Rename, AnExistingLibraryIsRenamedByItsDocuments) {
  TempDir dir;
  MakeShow(dir);
  dir.Write("vantile.conf", "rename = true\n");
  // Without -rename nothing moves.
  RunResult plain = RunVantile({"-recursive", "-tvshow", "-sidecar", "lib"}, In(dir));
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(plain.out.find("[rename]"), std::string::npos);
  auto before = Tree(dir.path());
  EXPECT_TRUE(before.contains(kShow + "Quiet Hours [aB3dE5fG7hI].mp4"));
  std::string document = before.at(kShow + "Quiet Hours [aB3dE5fG7hI].nfo");

  // The documents are kept and move with their media files; the flag may
  // come from the configuration file.
  RunResult renamed = RunVantile({"-config", "vantile.conf", "-recursive", "-tvshow", "lib"}, In(dir));
  EXPECT_EQ(renamed.exit_status, 0);
  EXPECT_EQ(StripLogTimes(renamed.err), "");
  auto after = Tree(dir.path());
  EXPECT_EQ(after.at(kShow + "S2023E50201 Quiet Hours [aB3dE5fG7hI].nfo"), document);
  EXPECT_TRUE(after.contains(kShow + "S2023E50201 Quiet Hours [aB3dE5fG7hI].info.json"));
  EXPECT_TRUE(after.contains(kShow + "Season 2024/S2024E10301 Plain 20240103.nfo"));
  EXPECT_FALSE(after.contains(kShow + "Quiet Hours [aB3dE5fG7hI].nfo"));
  EXPECT_EQ(after.size(), before.size());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + kShow + ".vantile-rename"));
}

// A link among the files named alike moves as the link (what it points to
// stays where and as it is); a media file reached by a link keeps its name.
TEST(Rename, LinksMoveAsLinksAndLinkedMediaKeepTheirNames) {
  TempDir dir;
  dir.Write(kShow + "20230501 Shift.mp4", Mp4File({{"\251nam", "Shift"}}));
  dir.Write("subs/shift.vtt", "WEBVTT\n");
  dir.Write("elsewhere/Real 20230602.mp4", Mp4File({{"\251nam", "Real"}}));
  std::filesystem::create_symlink("../../subs/shift.vtt", dir.path() + "/" + kShow + "20230501 Shift.en.vtt");
  std::filesystem::create_symlink("../../elsewhere/Real 20230602.mp4",
                                  dir.path() + "/" + kShow + "Linked 20230602.mp4");
  RunResult r = RunVantile(
      {"-tvshow", "-rename", kShow + "20230501 Shift.mp4", kShow + "Linked 20230602.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "");
  const std::string moved = dir.path() + "/" + kShow + "S2023E50101 20230501 Shift.en.vtt";
  EXPECT_TRUE(std::filesystem::is_symlink(moved));
  EXPECT_EQ(std::filesystem::read_symlink(moved), "../../subs/shift.vtt");
  EXPECT_EQ(ReadFile(moved), "WEBVTT\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/subs/shift.vtt"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/" + kShow + "Linked 20230602.mp4"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/elsewhere/Real 20230602.mp4"));
  EXPECT_NE(
      StripLogTimes(r.out).find("vantile: [rename] \"lib/Night Desk/Linked 20230602.mp4\" keeps its name: it "
                                "is a link or no longer a file\n"),
      std::string::npos)
      << r.out;
}

// On a file system that cannot rename without replacing nothing moves; a
// run killed outright between two moves of a group leaves its journal, and
// the next run over any media file of that folder finishes the group.
TEST(Rename, NoReplaceRefusedAndARunKilledPartWay) {
  TempDir dir;
  dir.Write(kShow + "20230501 Shift [id].mp4", Mp4File({{"\251nam", "Shift"}}));
  dir.Write(kShow + "20230501 Shift [id].info.json", Record("Shift", "id", "20230501"));
  dir.Write(kShow + "20230501 Shift [id].en.vtt", "WEBVTT\n");
  const std::vector<std::string> args = {"-tvshow", "-rename", "-sidecar", kShow + "20230501 Shift [id].mp4"};
  auto with = [&](const std::string& fault) {
    testing_support::RunOptions options = In(dir);
    options.env["LD_PRELOAD"] = VANTILE_RENAME_FAULTS;
    // A sanitizer build wants its runtime first; the shim only wraps libc.
    options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    options.env["VANTILE_TEST_RENAMEAT2"] = fault;
    return options;
  };
  const auto before = Names(Tree(dir.path()));

  RunResult refused = RunVantile(args, with("einval"));
  EXPECT_EQ(refused.exit_status, 0);
  EXPECT_EQ(
      StripLogTimes(refused.err),
      "[error] rename: \"lib/Night Desk/20230501 Shift [id].mp4\": the file system cannot rename without "
      "replacing (Invalid argument); nothing moved\n");
  EXPECT_EQ(Names(Tree(dir.path())), before);
  std::filesystem::remove(dir.path() + "/" + kShow + "20230501 Shift [id].nfo");

  // Killed before its second move: the media file moved, the rest not.
  RunResult killed = RunVantile(args, with("kill:2"));
  EXPECT_EQ(killed.exit_status, -1);
  auto half = Names(Tree(dir.path()));
  EXPECT_TRUE(half.contains(kShow + ".vantile-rename"));
  EXPECT_TRUE(half.contains(kShow + "S2023E50101 20230501 Shift [id].mp4"));
  EXPECT_TRUE(half.contains(kShow + "20230501 Shift [id].info.json"));

  // The next run over the very file that moved, now named as intended.
  RunResult next =
      RunVantile({"-tvshow", "-rename", "-sidecar", kShow + "S2023E50101 20230501 Shift [id].mp4"}, In(dir));
  EXPECT_EQ(StripLogTimes(next.err), "");
  EXPECT_NE(next.out.find("[rename] finished the renames of a stopped run in \"lib/Night Desk/\"\n"),
            std::string::npos)
      << next.out;
  EXPECT_EQ(Names(Tree(dir.path())), (std::map<std::string, std::string>{
                                         {kShow + "S2023E50101 20230501 Shift [id].en.vtt", ""},
                                         {kShow + "S2023E50101 20230501 Shift [id].info.json", ""},
                                         {kShow + "S2023E50101 20230501 Shift [id].mp4", ""},
                                     }));
}

// A journal left by a run killed after its first move: the next run in the
// folder finishes the group before anything else.
TEST(Rename, AKilledRunsJournalIsFinished) {
  TempDir dir;
  dir.Write(kShow + "S2023E50101 Lone [id].mp4", Mp4File({{"\251nam", "Lone"}}));
  dir.Write(kShow + "Lone [id].info.json", Record("Lone", "id", "20230501"));
  dir.Write(kShow + "Night Desk 2023-05-02.mp4", Mp4File({{"\251nam", "Next"}}));
  std::string journal = "vantile rename journal 1\n";
  for (const char* name : {"Lone [id].mp4", "S2023E50101 Lone [id].mp4", "Lone [id].info.json",
                           "S2023E50101 Lone [id].info.json"}) {
    journal += name;
    journal += '\0';
  }
  dir.Write(kShow + ".vantile-rename", journal);
  // The folder is settled when a rename is first looked at in it.
  dir.Write(kShow + "20230503 Third.mp4", Mp4File({{"\251nam", "Third"}}));
  RunResult r = RunVantile({"-tvshow", "-rename", kShow + "20230503 Third.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "");
  EXPECT_NE(r.out.find("[rename] finished the renames of a stopped run in \"lib/Night Desk/\""),
            std::string::npos)
      << r.out;
  auto tree = Names(Tree(dir.path()));
  EXPECT_TRUE(tree.contains(kShow + "S2023E50101 Lone [id].info.json"));
  EXPECT_TRUE(tree.contains(kShow + "S2023E50301 20230503 Third.mp4"));
  EXPECT_FALSE(tree.contains(kShow + ".vantile-rename"));
}

// A group is the video's own files: the pieces of another download under
// way and another video's record stay where and as they are.
TEST(Rename, AGroupTakesOnlyItsOwnFiles) {
  TempDir dir;
  const std::string stem = kShow + "Quiet Hours [aB3dE5fG7hI]";
  dir.Write(stem + ".mp4", Mp4File({{"\251nam", "Quiet Hours"}}));
  dir.Write(stem + ".info.json", Record("Quiet Hours", "aB3dE5fG7hI", "20230502"));
  dir.Write(stem + ".en.vtt", "WEBVTT\n");
  dir.Write(stem + ".description", "About the night.\n");
  const std::vector<std::string> stay = {
      stem + ".Extended Cut.f137.mp4.part", stem + ".f299.mp4.part", stem + ".f299.mp4.ytdl",
      stem + ".Extended Cut.info.json",     stem + ".f140.m4a",
  };
  for (const std::string& name : stay) dir.Write(name, "another download's");
  RunResult r = RunVantile({"-tvshow", "-sidecar", "-rename", stem + ".mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "");
  std::map<std::string, std::string> expected;
  for (const std::string& name : stay) expected[name] = "";
  const std::string moved = kShow + "S2023E50201 Quiet Hours [aB3dE5fG7hI]";
  for (const char* suffix : {".mp4", ".info.json", ".en.vtt", ".description"}) expected[moved + suffix] = "";
  EXPECT_EQ(Names(Tree(dir.path())), expected) << r.out;
  EXPECT_TRUE(Tree(dir.path()).contains(moved + ".nfo"));
}

// "News.mp4" and "News.Extended.mp4" are two videos: both are renamed, each
// with its own files, in whichever order they are given.
TEST(Rename, OneNameTheStartOfAnotherInEitherOrder) {
  std::map<std::string, std::string> trees[2];
  const std::vector<std::string> orders[2] = {{kShow + "News.mp4", kShow + "News.Extended.mp4"},
                                              {kShow + "News.Extended.mp4", kShow + "News.mp4"}};
  for (int i = 0; i < 2; ++i) {
    TempDir dir;
    dir.Write(kShow + "News.mp4", Mp4File({{"\251nam", "News"}}));
    dir.Write(kShow + "News.info.json", Record("News", "n1", "20230501"));
    dir.Write(kShow + "News.Extended.mp4", Mp4File({{"\251nam", "News Extended"}}));
    dir.Write(kShow + "News.Extended.info.json", Record("News Extended", "n2", "20230502"));
    dir.Write(kShow + "News.Extended.jpg", "\xFF\xD8\xFF\xE0 a picture");
    std::vector<std::string> args = {"-tvshow", "-sidecar", "-rename"};
    args.insert(args.end(), orders[i].begin(), orders[i].end());
    RunResult r = RunVantile(args, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.err), "");
    EXPECT_EQ(r.out.find("keeps its name"), std::string::npos) << r.out;
    trees[i] = Names(Tree(dir.path()));
  }
  EXPECT_EQ(trees[0], trees[1]);
  EXPECT_EQ(trees[0], (std::map<std::string, std::string>{
                          {kShow + "S2023E50101 News.info.json", ""},
                          {kShow + "S2023E50101 News.mp4", ""},
                          {kShow + "S2023E50201 News.Extended.info.json", ""},
                          {kShow + "S2023E50201 News.Extended.jpg", ""},
                          {kShow + "S2023E50201 News.Extended.mp4", ""},
                      }));
}

// A name shortened to fit the folder leaves room for the thumbnail written
// after the rename, whatever its format.
TEST(Rename, ALongNameLeavesRoomForTheThumbnail) {
  TempDir dir;
  // 219 + 14 bytes: the key and the record's suffix fit in 255 bytes, the
  // key and "-thumb.webp" would not.
  const std::string stem = kShow + std::string(219, 'x') + " [aB3dE5fG7hI]";
  dir.Write(stem + ".mp4", Mp4File({{"\251nam", "Long"}}));
  dir.Write(stem + ".info.json", Record("Long", "aB3dE5fG7hI", "20230501"));
  dir.Write(stem + ".webp", std::string("RIFF\x04\0\0\0WEBPVP8 ", 16));
  for (bool dry : {true, false}) {
    std::vector<std::string> args = {"-tvshow", "-sidecar", "-rename", "-art", stem + ".mp4"};
    if (dry) args.insert(args.begin(), "-dry-run");
    RunResult r = RunVantile(args, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.err), "") << dry;
    EXPECT_NE(r.out.find("[art] wrote: "), std::string::npos) << r.out;
  }
  std::string thumb;
  for (const auto& [path, bytes] : Tree(dir.path())) {
    if (path.ends_with("-thumb.webp")) thumb = path;
  }
  ASSERT_NE(thumb, "");
  std::string name = thumb.substr(kShow.size());
  EXPECT_TRUE(name.starts_with("S2023E50101 xxx")) << name;
  EXPECT_TRUE(name.ends_with(" [aB3dE5fG7hI]-thumb.webp")) << name;
  EXPECT_EQ(name.size(), 255u);
}

}  // namespace

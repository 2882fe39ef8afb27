// The journal of -rename: one per folder and run, never through a link;
// a group moves whole under Ctrl-C and after a kill; a stopped run's journal
// is settled before anything is gathered, and a dry run says what the real
// run would do with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::In;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const std::string kShow = "lib/Night Desk/";

// The names of a folder, sorted.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// With the fault shim; `fault` as VANTILE_TEST_RENAMEAT2 understands it.
RunOptions With(const TempDir& dir, const std::string& fault) {
  RunOptions options = In(dir);
  options.env["LD_PRELOAD"] = VANTILE_RENAME_FAULTS;
  options.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  if (!fault.empty()) options.env["VANTILE_TEST_RENAMEAT2"] = fault;
  return options;
}

// `count` videos, each with its subtitles, in one folder, named by their
// dates (24 a day) so that each is renamed with its key in front.
std::vector<std::string> MakeClips(const TempDir& dir, int count) {
  std::string video = Mp4File({{"\251nam", "Clip"}});
  std::vector<std::string> stems;
  for (int i = 0; i < count; ++i) {
    int day = i / 24;
    char stem[96];
    std::snprintf(stem, sizeof stem, "2023%02d%02d Clip of the long night, number %04d", day / 28 + 1,
                  day % 28 + 1, i);
    dir.Write(kShow + stem + ".mp4", video);
    dir.Write(kShow + stem + ".en.vtt", "WEBVTT\n");
    stems.emplace_back(stem);
  }
  return stems;
}

// Each clip's files bear one name: both renamed, or neither.
void ExpectWholeGroups(const std::set<std::string>& names, const std::vector<std::string>& stems,
                       std::size_t& renamed) {
  renamed = 0;
  for (const std::string& stem : stems) {
    bool old_mp4 = names.contains(stem + ".mp4");
    bool old_vtt = names.contains(stem + ".en.vtt");
    EXPECT_EQ(old_mp4, old_vtt) << stem;
    if (old_mp4) continue;
    ++renamed;
  }
  std::size_t keyed_mp4 = 0, keyed_vtt = 0;
  for (const std::string& name : names) {
    if (!name.starts_with("S2023E")) continue;
    keyed_mp4 += name.ends_with(".mp4");
    keyed_vtt += name.ends_with(".en.vtt");
  }
  EXPECT_EQ(keyed_mp4, renamed);
  EXPECT_EQ(keyed_vtt, renamed);
}

// An entry named as the journal that is no regular file is never followed
// nor replaced: a link to a file outside the folder leaves that file as it
// was, and nothing in the folder is renamed.
TEST(RenameJournal, AnEntryOfItsNameThatIsNoFileIsNeverFollowed) {
  const std::vector<std::string> kinds = {"link to a file", "link to nothing", "fifo", "folder"};
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    TempDir dir;
    dir.Write(kShow + "20230501 Shift [id].mp4", Mp4File({{"\251nam", "Shift"}}));
    dir.Write(kShow + "20230501 Shift [id].en.vtt", "WEBVTT\n");
    dir.Write("outside.txt", "precious\n");
    std::string journal = dir.Join(kShow + ".vantile-rename");
    if (kind == "link to a file") std::filesystem::create_symlink("../../outside.txt", journal);
    if (kind == "link to nothing") std::filesystem::create_symlink("../../missing.txt", journal);
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
    }
    if (kind == "folder") std::filesystem::create_directory(journal);
    auto before = Listing(dir.Join(kShow));
    RunResult r = RunVantile({"-tvshow", "-rename", kShow + "20230501 Shift [id].mp4"}, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(
        StripLogTimes(r.err),
        "[error] rename: \"lib/Night Desk/.vantile-rename\" is not a regular file; it stays, and nothing "
        "in its folder is renamed\n");
    EXPECT_EQ(r.out.find("[rename] \""), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir.Join("outside.txt")), "precious\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Join("missing.txt")));
    auto after = Listing(dir.Join(kShow));
    after.erase("20230501 Shift [id].nfo");
    after.erase("tvshow.nfo");
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::filesystem::symlink_status(journal).type(),
              kind == "fifo"     ? std::filesystem::file_type::fifo
              : kind == "folder" ? std::filesystem::file_type::directory
                                 : std::filesystem::file_type::symlink);
  }
}

// Ctrl-C in the middle of a group: the group moves whole, the run ends by
// the signal at once, and no later group moves; the next run removes the
// journal, all of whose groups are done, and goes on.
TEST(RenameJournal, AnInterruptInsideAGroupLetsItFinishAndEndsTheRun) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    std::vector<std::string> stems = MakeClips(dir, 2000);
    const std::vector<std::string> args = {"-recursive", "-tvshow", "-rename", "-jobs", jobs, "lib"};
    RunOptions options = With(dir, "int:2");
    options.env["VANTILE_TEST_NO_SYNC"] = "1";
    auto start = std::chrono::steady_clock::now();
    RunResult stopped = RunVantile(args, options);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(stopped.exit_status, -1);
    // A generous ceiling: the whole folder takes several times as long.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(stopped.err.find("[error]"), std::string::npos) << stopped.err;
    auto names = Listing(dir.Join(kShow));
    std::size_t renamed = 0;
    ExpectWholeGroups(names, stems, renamed);
    EXPECT_EQ(renamed, 1u);
    EXPECT_TRUE(names.contains("S2023E10101 " + stems[0] + ".en.vtt"));

    RunResult next = RunVantile(args, With(dir, ""));
    EXPECT_EQ(next.exit_status, 0);
    EXPECT_EQ(StripLogTimes(next.err), "");
    EXPECT_EQ(next.out.find("stopped run"), std::string::npos);
    names = Listing(dir.Join(kShow));
    EXPECT_FALSE(names.contains(".vantile-rename"));
    ExpectWholeGroups(names, stems, renamed);
    EXPECT_EQ(renamed, stems.size());
  }
}

// A run killed outright in the middle of a folder of 8,000 groups leaves
// one journal holding them all (more than a MiB); the next run finishes the
// group under way, leaves the done ones, and renames the rest.
TEST(RenameJournal, AKillInAFolderOfThousandsOfGroupsIsRecovered) {
  TempDir dir;
  std::vector<std::string> stems = MakeClips(dir, 8000);
  const std::vector<std::string> args = {"-recursive", "-tvshow", "-rename", "lib"};
  // Killed before the second move of the 6,001st group.
  RunOptions options = With(dir, "kill:12002");
  options.env["VANTILE_TEST_NO_SYNC"] = "1";
  RunResult killed = RunVantile(args, options);
  EXPECT_EQ(killed.exit_status, -1);
  EXPECT_GT(std::filesystem::file_size(dir.Join(kShow + ".vantile-rename")), std::uintmax_t{1} << 20);
  auto names = Listing(dir.Join(kShow));
  std::string half = stems[6000];
  EXPECT_FALSE(names.contains(half + ".mp4"));
  EXPECT_TRUE(names.contains(half + ".en.vtt"));

  options.env.erase("VANTILE_TEST_RENAMEAT2");
  RunResult next = RunVantile(args, options);
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_EQ(StripLogTimes(next.err), "");
  std::string out = StripLogTimes(next.out);
  std::string finished = "vantile: [rename] finished the renames of a stopped run in \"lib/Night Desk/\"\n";
  ASSERT_EQ(out.find(finished), 0u) << out.substr(0, 2000);
  std::string line = out.substr(finished.size(), out.find('\n', finished.size()) - finished.size());
  EXPECT_TRUE(line.starts_with("vantile: [rename] \"lib/Night Desk/" + half + ".en.vtt\" -> ")) << line;
  names = Listing(dir.Join(kShow));
  EXPECT_FALSE(names.contains(".vantile-rename"));
  std::size_t renamed = 0;
  ExpectWholeGroups(names, stems, renamed);
  EXPECT_EQ(renamed, stems.size());
  // Every document is beside its media file.
  for (const std::string& name : names) {
    if (!name.ends_with(".nfo") || name == "tvshow.nfo") continue;
    EXPECT_TRUE(names.contains(name.substr(0, name.size() - 4) + ".mp4")) << name;
  }
}

// A run killed after its journal named a group, before the group's first
// move: the next run settles the journal before it gathers anything, so
// the media file is documented under the name it has after, not beside
// nothing under the old one.
TEST(RenameJournal, AStoppedRunsJournalIsSettledBeforeTheFilesAreTakenUp) {
  TempDir dir;
  dir.Write(kShow + "Shift [id].mp4", Mp4File({{"\251nam", "Shift"}}));
  dir.Write(kShow + "Shift [id].info.json",
            "{\"id\": \"id\", \"title\": \"Shift\", \"upload_date\": \"20230501\"}");
  dir.Write(kShow + "Night Desk 2023-05-02.mp4", Mp4File({{"\251nam", "Next"}}));
  const std::vector<std::string> args = {"-recursive", "-tvshow", "-sidecar", "-rename", "lib"};
  RunResult killed = RunVantile(args, With(dir, "kill:1"));
  EXPECT_EQ(killed.exit_status, -1);
  ASSERT_TRUE(std::filesystem::exists(dir.Join(kShow + ".vantile-rename")));

  RunResult next = RunVantile(args, In(dir));
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_EQ(StripLogTimes(next.err), "");
  EXPECT_NE(next.out.find("[run] 1 written, 1 already there, 0 failed"), std::string::npos) << next.out;
  EXPECT_EQ(Listing(dir.Join(kShow)),
            (std::set<std::string>{"Night Desk 2023-05-02.mp4", "Night Desk 2023-05-02.nfo",
                                   "S2023E50101 Shift [id].info.json", "S2023E50101 Shift [id].mp4",
                                   "S2023E50101 Shift [id].nfo", "tvshow.nfo"}));
}

// Runs `args` with -dry-run in `dry` and without it in `real` (two folders
// made alike): both print the same lines. Gives the real run's result.
RunResult DryRunSaysWhatTheRunDoes(const TempDir& dry, const TempDir& real,
                                   const std::vector<std::string>& args) {
  std::vector<std::string> dry_args = args;
  dry_args.insert(dry_args.begin(), "-dry-run");
  RunResult said = RunVantile(dry_args, In(dry));
  RunResult done = RunVantile(args, In(real));
  EXPECT_EQ(StripLogTimes(said.out), StripLogTimes(done.out));
  EXPECT_EQ(StripLogTimes(said.err), StripLogTimes(done.err));
  return done;
}

// A dry run over a folder holding a stopped run's journal prints what the
// real run prints, the journal's settling included, and changes nothing.
TEST(RenameJournal, ADryRunSaysHowAStoppedRunsJournalWouldBeSettled) {
  auto make = [](const TempDir& dir) {
    dir.Write(kShow + "S2023E50101 Lone [id].mp4", Mp4File({{"\251nam", "Lone"}}));
    dir.Write(kShow + "Lone [id].en.vtt", "WEBVTT\n");
    dir.Write(kShow + "20230502 Next [id2].mp4", Mp4File({{"\251nam", "Next"}}));
    dir.Write(kShow + "20230502 Next [id2].en.vtt", "WEBVTT\n");
    std::string journal = "vantile rename journal 1\n";
    for (const char* name :
         {"Lone [id].mp4", "S2023E50101 Lone [id].mp4", "Lone [id].en.vtt", "S2023E50101 Lone [id].en.vtt"}) {
      journal += name;
      journal += '\0';
    }
    dir.Write(kShow + ".vantile-rename", journal);
  };
  TempDir dry, real;
  make(dry);
  make(real);
  auto before = Listing(dry.Join(kShow));
  RunResult done = DryRunSaysWhatTheRunDoes(dry, real, {"-recursive", "-tvshow", "-rename", "lib"});
  EXPECT_EQ(Listing(dry.Join(kShow)), before);
  EXPECT_NE(done.out.find("[rename] finished the renames of a stopped run in \"lib/Night Desk/\""),
            std::string::npos)
      << done.out;
  EXPECT_TRUE(Listing(real.Join(kShow)).contains("S2023E50201 20230502 Next [id2].en.vtt"));
}

// A dry run lists a folder as the renames it printed leave it: a media
// file whose name begins another's is renamed after that one, as the real
// run does.
TEST(RenameJournal, ADryRunSeesItsOwnRenames) {
  auto make = [](const TempDir& dir) {
    dir.Write(kShow + "20230501 News.mp4", Mp4File({{"\251nam", "News"}}));
    dir.Write(kShow + "20230501 News.Extended.mp4", Mp4File({{"\251nam", "News, extended"}}));
  };
  TempDir dry, real;
  make(dry);
  make(real);
  DryRunSaysWhatTheRunDoes(
      dry, real, {"-tvshow", "-rename", kShow + "20230501 News.Extended.mp4", kShow + "20230501 News.mp4"});
  EXPECT_EQ(Listing(dry.Join(kShow)),
            (std::set<std::string>{"20230501 News.Extended.mp4", "20230501 News.mp4"}));
}

// A folder of many videos is listed a few times in a run, not once per
// renamed video.
TEST(RenameJournal, AFolderIsListedOncePerRunNotOncePerRename) {
  TempDir dir;
  MakeClips(dir, 200);
  RunOptions options = With(dir, "");
  options.env["VANTILE_TEST_LISTINGS"] = dir.Join("listings");
  options.env["VANTILE_TEST_NO_SYNC"] = "1";
  RunResult r = RunVantile({"-recursive", "-tvshow", "-rename", "lib"}, options);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "");
  std::string listings = ReadFile(dir.Join("listings"));
  std::size_t count = static_cast<std::size_t>(std::count(listings.begin(), listings.end(), '\n'));
  EXPECT_LE(count, 10u);
}

}  // namespace

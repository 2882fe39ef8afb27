// A folder below a -recursive argument swapped for a symbolic link after the
// walk listed it (by whoever may change the tree): the documents, pictures,
// show document and renames meant for it never land where the link leads,
// each is an error line, and the rest of the run goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"
#include "support/tree.hpp"

namespace {

using testing_support::In;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;
using testing_support::Tree;

std::string Episode(const std::string& title, const std::string& day) {
  return Mp4File({{"\251nam", title}, {"\251ART", "Night Desk"}, {"\251day", day}});
}

// Runs the binary in `dir` on `args`; once it has opened a file named
// `at`, "lib/Night Desk" is moved to "lib/Night Desk.listed" and a link to
// "outside" takes its place.
RunResult RunWithSwap(const TempDir& dir, const std::string& at, const std::vector<std::string>& args) {
  RunOptions o = In(dir);
  o.env["LD_PRELOAD"] = VANTILE_SWAP_FOLDER;
  o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  o.env["VANTILE_TEST_SWAP_AT"] = at;
  o.env["VANTILE_TEST_SWAP_FOLDER"] = "lib/Night Desk";
  o.env["VANTILE_TEST_SWAP_TO"] = dir.Join("outside");
  return RunVantile(args, o);
}

TEST(FolderSwap, DocumentsAndShowDocumentStayInTheFolderListed) {
  TempDir dir;
  dir.Write("lib/Morning/Opening 2022-01-03.mp4", Episode("Opening", "20220103"));
  dir.Write("lib/Night Desk/Pilot 2023-05-01.mp4", Episode("Pilot", "20230501"));
  dir.Write("lib/Night Desk/Second 2023-05-02.mp4", Episode("Second", "20230502"));
  dir.Write("outside/kept.txt", "someone else's\n");
  // A file of the second episode's name where the link leads: the write is
  // refused for the folder, not for a missing video.
  dir.Write("outside/Second 2023-05-02.mp4", "someone else's\n");
  // The first episode is written before the swap, the second after it.
  RunResult r = RunWithSwap(dir, "Second 2023-05-02.mp4", {"-recursive", "-tvshow", "lib"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(Tree(dir.Join("outside")), (std::vector<std::string>{"Second 2023-05-02.mp4", "kept.txt"}));
  EXPECT_EQ(ReadFile(dir.Join("outside/kept.txt")), "someone else's\n");
  EXPECT_EQ(
      Tree(dir.Join("lib")),
      (std::vector<std::string>{
          "Morning/", "Morning/Opening 2022-01-03.mp4", "Morning/Opening 2022-01-03.nfo",
          "Morning/tvshow.nfo", "Night Desk", "Night Desk.listed/", "Night Desk.listed/Pilot 2023-05-01.mp4",
          "Night Desk.listed/Pilot 2023-05-01.nfo", "Night Desk.listed/Second 2023-05-02.mp4"}));
  std::string err = StripLogTimes(r.err);
  EXPECT_NE(err.find("[error] write: \"lib/Night Desk/Second 2023-05-02.mp4\": write lib/Night Desk/Second "
                     "2023-05-02.nfo: replaced since it was listed\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("lib/Night Desk/tvshow.nfo: replaced since it was listed"), std::string::npos) << err;
  EXPECT_NE(StripLogTimes(r.out).find("[run] 2 written, 0 already there, 1 failed"), std::string::npos)
      << r.out;
}

TEST(FolderSwap, PicturesStayInTheFolderListed) {
  TempDir dir;
  dir.Write("lib/Night Desk/Pilot 2023-05-01.mp4", Episode("Pilot", "20230501"));
  dir.Write("lib/Night Desk/Pilot 2023-05-01.jpg",
            ReadFile(std::string(VANTILE_SOURCE_DIR) + "/tests/fixtures/images/thumb.jpg"));
  dir.Write("outside/kept.txt", "someone else's\n");
  // The document is written; the swap comes as the picture is placed.
  RunResult r = RunWithSwap(dir, "Pilot 2023-05-01.jpg", {"-recursive", "-art", "lib"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(Tree(dir.Join("outside")), std::vector<std::string>{"kept.txt"});
  EXPECT_FALSE(std::filesystem::exists(dir.Join("lib/Night Desk.listed/Pilot 2023-05-01-thumb.jpg")));
  EXPECT_EQ(StripLogTimes(r.err),
            "[error] art: \"lib/Night Desk/Pilot 2023-05-01.mp4\": create lib/Night "
            "Desk/Pilot 2023-05-01-thumb.jpg: replaced since it was listed\n");
}

// Renames list the folder, go through its journal, then move the files: a
// swap before any of these neither reads nor moves anything where the link
// leads, not even a file of the same name there.
TEST(FolderSwap, RenamesStayInTheFolderListed) {
  struct Case {
    std::string at, refused, after;
  } cases[] = {
      // Swapped before the folder is looked at for renaming: it is not.
      {"Pilot.mp4", "its folder cannot be read; not renamed", ""},
      // The journal is being made; the swap comes before the first move.
      // The journal, its group marked, stays in the folder listed for the
      // next run to remove.
      {".vantile-*",
       "cannot rename \"lib/Night Desk/Pilot.mp4\": replaced since it was listed; nothing moved",
       "[error] rename: \"lib/Night Desk/.vantile-rename\": remove lib/Night Desk/.vantile-rename: replaced "
       "since it was listed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    TempDir dir;
    dir.Write("lib/Night Desk/Pilot.mp4", Episode("Pilot", "20230501"));
    // A group of two files moves under a journal.
    dir.Write("lib/Night Desk/Pilot.en.srt", "1\n");
    dir.Write("outside/Pilot.mp4", "someone else's\n");
    RunResult r = RunWithSwap(dir, c.at, {"-recursive", "-tvshow", "-rename", "lib"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(Tree(dir.Join("outside")), std::vector<std::string>{"Pilot.mp4"});
    EXPECT_EQ(ReadFile(dir.Join("outside/Pilot.mp4")), "someone else's\n");
    EXPECT_EQ(
        StripLogTimes(r.err),
        "[error] rename: \"lib/Night Desk/Pilot.mp4\": " + c.refused +
            "\n"
            "[error] write: \"lib/Night Desk/Pilot.mp4\": write lib/Night Desk/Pilot.nfo: replaced since it "
            "was listed\n" +
            c.after);
    EXPECT_TRUE(std::filesystem::exists(dir.Join("lib/Night Desk.listed/Pilot.mp4")));
  }
}

}  // namespace

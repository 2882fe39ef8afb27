// Whole folder trees with -recursive: a folder argument stands for the
// media files below it, as if they had been given one by one; what a
// download tool or a media centre leaves beside them is passed over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "support/matroska_builder.hpp"
#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/show_mark.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::MatroskaFile;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

std::string Episode(const std::string& title, const std::string& show, const std::string& day) {
  return Mp4File({{"\251nam", title}, {"\251ART", show}, {"\251day", day}});
}

void Link(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// A library as a download tool and a media centre leave it: two show
// folders, one with season folders, and all that is not to be taken.
void MakeLibrary(const TempDir& dir) {
  dir.Write("lib/Morning Brief/Morning Brief 2022-01-03.mp4",
            Episode("Opening", "Morning Brief", "20220103"));
  dir.Write("lib/Morning Brief/Kept 2022-01-17.mp4", Episode("Kept", "Morning Brief", "20220117"));
  dir.Write("lib/Morning Brief/Kept 2022-01-17.nfo", "<episodedetails></episodedetails>\n");
  dir.Write("lib/Morning Brief/broken.mp4", "not a video\n");
  dir.Write("elsewhere/Interview.mp4", Episode("Interview", "Morning Brief", "20220110"));
  Link("../../elsewhere/Interview.mp4", dir.Join("lib/Morning Brief/Linked 2022-01-10.mp4"));

  dir.Write("lib/Night Desk/Night Desk 2023-05-01.mp4", Episode("Pilot", "Night Desk", "20230501"));
  dir.Write("lib/Night Desk/Season 1/Night Desk S01E01.mp4", Episode("Cold Open", "Night Desk", "20230101"));
  dir.Write("lib/Night Desk/Season 1/Night Desk S01E02.mkv",
            MatroskaFile("Late Call", {{"ARTIST", "Night Desk"}}));
  dir.Write("lib/Night Desk/Specials/Night Desk S00E01.mp4", Episode("Holiday", "Desk Crew", "20221224"));
  // What is passed over: stray files, partial downloads, hidden entries,
  // a link back up the tree.
  for (std::string stray : {"Night Desk 2023-05-01.info.json", "Night Desk 2023-05-01.en.vtt", "cover.jpg",
                            "notes.txt", "page.html", "Later.mkv.ytdl", "Pending S01E09.mp4.part"}) {
    dir.Write("lib/Night Desk/" + stray, "{}\n");
  }
  for (std::string partial : {"Pending S01E09.mp4", "Later.mkv", "Clip.f137.mp4", "Clip.temp.mp4"}) {
    dir.Write("lib/Night Desk/" + partial, Episode("Partial", "Night Desk", "20230601"));
  }
  dir.Write("lib/Night Desk/.thumbs/Hidden S01E03.mp4", Episode("Hidden", "Night Desk", "20230601"));
  dir.Write("lib/Night Desk/.Hidden S01E04.mp4", Episode("Hidden", "Night Desk", "20230601"));
  Link("..", dir.Join("lib/Night Desk/up"));
  // Folders media centres are told to leave alone.
  dir.Write("lib/Quiet/.nomedia", "");
  dir.Write("lib/Quiet/Quiet S01E01.mp4", Episode("Quiet", "Quiet", "20230601"));
  dir.Write("lib/Private/.ignore", "");
  dir.Write("lib/Private/Private S01E01.mp4", Episode("Private", "Private", "20230601"));
}

// The media files below "lib", in the order the walk takes them: byte
// order, a folder's files before its sub-folders.
const std::vector<std::string> kTaken = {
    "lib/Morning Brief/Kept 2022-01-17.mp4",          "lib/Morning Brief/Linked 2022-01-10.mp4",
    "lib/Morning Brief/Morning Brief 2022-01-03.mp4", "lib/Morning Brief/broken.mp4",
    "lib/Night Desk/Night Desk 2023-05-01.mp4",       "lib/Night Desk/Season 1/Night Desk S01E01.mp4",
    "lib/Night Desk/Season 1/Night Desk S01E02.mkv",  "lib/Night Desk/Specials/Night Desk S00E01.mp4",
};

const char kRunLine[] = "vantile: [run] 6 written, 1 already there, 1 failed\n";

// Every ".nfo" file below `root` and its bytes, links not followed.
std::map<std::string, std::string> Documents(const std::string& root) {
  std::map<std::string, std::string> documents;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".nfo" && !it->is_symlink()) {
      documents[std::filesystem::relative(it->path(), root).string()] = ReadFile(it->path().string());
    }
  }
  return documents;
}

TEST(Recursive, AFolderStandsForItsMediaFilesAsIfGivenOneByOne) {
  TempDir walked;
  MakeLibrary(walked);
  RunResult r = RunVantile({"-recursive", "lib"}, In(walked));
  EXPECT_EQ(r.exit_status, 0);

  TempDir listed;
  MakeLibrary(listed);
  RunResult one_by_one = RunVantile(kTaken, In(listed));

  EXPECT_EQ(StripLogTimes(r.out), StripLogTimes(one_by_one.out) + kRunLine);
  EXPECT_EQ(StripLogTimes(r.err), StripLogTimes(one_by_one.err));
  EXPECT_EQ(StripLogTimes(r.err), "[error] Embedded: \"lib/Morning Brief/broken.mp4\": no tags found\n");
  EXPECT_NE(r.out.find("vantile: [nfo] already exists: lib/Morning Brief/Kept 2022-01-17.nfo\n"),
            std::string::npos)
      << r.out;
  // Exactly the media files were taken up, in the walk's order.
  std::string args;
  for (std::size_t at = r.out.find("[arg] "); at != std::string::npos; at = r.out.find("[arg] ", at + 1)) {
    args += r.out.substr(at, r.out.find('\n', at) - at) + "\n";
  }
  std::string expected_args;
  for (const std::string& path : kTaken) {
    if (!path.starts_with("lib/Morning Brief/Kept")) expected_args += "[arg] local media: \"" + path + "\"\n";
  }
  EXPECT_EQ(args, expected_args);

  auto documents = Documents(walked.path());
  EXPECT_EQ(documents, Documents(listed.path()));
  EXPECT_EQ(documents.size(), 7u);  // six written and the one kept
  EXPECT_TRUE(Exists(walked.Join("lib/Morning Brief/Linked 2022-01-10.nfo")));
  EXPECT_EQ(ReadFile(walked.Join("lib/Morning Brief/Kept 2022-01-17.nfo")),
            "<episodedetails></episodedetails>\n");
  EXPECT_FALSE(Exists(walked.Join("elsewhere/Interview.nfo")));
}

TEST(Recursive, WithoutTheFlagAFolderIsUnknownAsBefore) {
  TempDir dir;
  MakeLibrary(dir);
  RunResult r = RunVantile({"lib"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), "");
  EXPECT_EQ(StripLogTimes(r.err), "[error] Unknown: \"lib\": \n");
  EXPECT_EQ(Documents(dir.path()).size(), 1u);  // the one kept
}

// The argument itself may be the current folder, and the flag may come
// from the configuration file; files given beside folders stay as given.
TEST(Recursive, CurrentFolderAndConfigurationFile) {
  TempDir dir;
  MakeLibrary(dir);
  dir.Write("vantile.conf", "recursive = true\n");
  RunResult r = RunVantile({"-config", "../../vantile.conf", ".", "cover.jpg"}, [&] {
    auto o = In(dir);
    o.cwd = dir.Join("lib/Night Desk");
    return o;
  }());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"./Night Desk 2023-05-01.mp4\"\n"
            "vantile: [nfo] wrote: \"./Night Desk 2023-05-01.nfo\"\n"
            "vantile: [arg] local media: \"./Season 1/Night Desk S01E01.mp4\"\n"
            "vantile: [nfo] wrote: \"./Season 1/Night Desk S01E01.nfo\"\n"
            "vantile: [arg] local media: \"./Season 1/Night Desk S01E02.mkv\"\n"
            "vantile: [nfo] wrote: \"./Season 1/Night Desk S01E02.nfo\"\n"
            "vantile: [arg] local media: \"./Specials/Night Desk S00E01.mp4\"\n"
            "vantile: [nfo] wrote: \"./Specials/Night Desk S00E01.nfo\"\n"
            "vantile: [run] 4 written, 0 already there, 1 failed\n");
  EXPECT_EQ(StripLogTimes(r.err), "[error] Unknown: \"cover.jpg\": image/jpeg\n");
}

// Season folders belong to the show folder above them: one show document
// there, made from the episodes of all its seasons, none in a season
// folder; and -jobs 8 prints and writes what -jobs 1 does.
TEST(Recursive, SeasonFoldersWithTVShowAndJobs) {
  TempDir one;
  MakeLibrary(one);
  RunResult r1 = RunVantile({"-recursive", "-tvshow", "-jobs", "1", "lib"}, In(one));
  TempDir eight;
  MakeLibrary(eight);
  RunResult r8 = RunVantile({"-recursive", "-tvshow", "-jobs", "8", "lib"}, In(eight));
  EXPECT_EQ(r1.exit_status, 0);
  EXPECT_EQ(r8.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r8.out), StripLogTimes(r1.out));
  EXPECT_EQ(StripLogTimes(r8.err), StripLogTimes(r1.err));
  auto documents = Documents(one.path());
  EXPECT_EQ(Documents(eight.path()), documents);

  EXPECT_FALSE(Exists(one.Join("lib/Night Desk/Season 1/tvshow.nfo")));
  EXPECT_FALSE(Exists(one.Join("lib/Night Desk/Specials/tvshow.nfo")));
  EXPECT_FALSE(Exists(one.Join("lib/tvshow.nfo")));
  // The earliest episode is the special: the date comes from a season folder.
  EXPECT_EQ(documents["lib/Night Desk/tvshow.nfo"],
            testing_support::Marked("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                                    "<tvshow>\n"
                                    "  <title>Night Desk</title>\n"
                                    "  <premiered>2022-12-24</premiered>\n"
                                    "  <year>2022</year>\n"
                                    "</tvshow>\n"));
  EXPECT_TRUE(documents.contains("lib/Morning Brief/tvshow.nfo"));
  std::string out = StripLogTimes(r1.out);
  std::string tail =
      "vantile: [arg] local media: \"lib/Night Desk/Specials/Night Desk S00E01.mp4\"\n"
      "vantile: [nfo] wrote: \"lib/Night Desk/Specials/Night Desk S00E01.nfo\"\n"
      "vantile: [nfo] tvshow: \"lib/Night Desk/tvshow.nfo\"\n" +
      std::string(kRunLine);
  EXPECT_TRUE(out.ends_with(tail)) << out;
}

// A folder that cannot be read: one error line, the rest of the tree is
// written and the closing count has it among the failed. Root reads any
// folder whatever its mode, so under root the run is made as "nobody".
TEST(Recursive, UnreadableFolderIsOneErrorLine) {
  TempDir dir;
  dir.Write("lib/a/Show S01E01.mp4", Episode("One", "Show", "20230101"));
  dir.Write("lib/b/Show S01E02.mp4", Episode("Two", "Show", "20230102"));
  dir.Write("lib/c/Show S01E03.mp4", Episode("Three", "Show", "20230103"));
  std::vector<std::string> argv = {VANTILE_BINARY, "-recursive", "lib"};
  if (::geteuid() == 0) {
    if (!Exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root and setpriv(1) is missing";
    // The build folder may lie where "nobody" cannot reach (root's home).
    argv[0] = dir.Join("vantile");
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::copy_file(VANTILE_BINARY, argv[0], ec)) << ec.message();
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path(), ec)) {
      ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  ASSERT_EQ(::chmod(dir.Join("lib/b").c_str(), 0), 0);
  RunResult r = testing_support::Run(argv, In(dir));
  ::chmod(dir.Join("lib/b").c_str(), 0755);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.err), "[error] Folder: \"lib/b\": open lib/b: Permission denied\n");
  EXPECT_EQ(StripLogTimes(r.out),
            "vantile: [arg] local media: \"lib/a/Show S01E01.mp4\"\n"
            "vantile: [nfo] wrote: \"lib/a/Show S01E01.nfo\"\n"
            "vantile: [arg] local media: \"lib/c/Show S01E03.mp4\"\n"
            "vantile: [nfo] wrote: \"lib/c/Show S01E03.nfo\"\n"
            "vantile: [run] 2 written, 0 already there, 1 failed\n");
}

}  // namespace

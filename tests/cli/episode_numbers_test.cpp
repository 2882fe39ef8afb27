// Episode numbers of date-based shows under -tvshow: the day's index in the
// show over all its season folders, the same with -jobs 8 as with -jobs 1,
// and stable over later runs that add, replace or clash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/mp4_builder.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::Mp4File;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const std::string kShow = "lib/Night Desk/";

void MakeShow(const TempDir& dir) {
  dir.Write(kShow + "Night Desk 2023-05-01.mp4", Mp4File({{"\251nam", "First"}}));
  dir.Write(kShow + "Night Desk 20230501 Third.mp4", Mp4File({{"\251nam", "Third"}}));
  dir.Write(kShow + "Season 2023/2023-05-01 Second.mp4", Mp4File({{"\251nam", "Second"}}));
  dir.Write(kShow + "Season 2023/Night Desk 2023.05.02.mp4", Mp4File({{"\251nam", "Next Day"}}));
  dir.Write(kShow + "Season 2024/Night Desk 2024-01-03.mp4", Mp4File({{"\251nam", "New Year"}}));
  dir.Write("lib/Other/Other 2023-05-01.mp4", Mp4File({{"\251nam", "Elsewhere"}}));
}

// Every ".nfo" file below `root` and its bytes.
std::map<std::string, std::string> Documents(const std::string& root) {
  std::map<std::string, std::string> documents;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".nfo") {
      documents[std::filesystem::relative(it->path(), root).string()] = ReadFile(it->path().string());
    }
  }
  return documents;
}

// The season and episode each episode document holds, as "S/E".
std::map<std::string, std::string> Numbers(const std::map<std::string, std::string>& documents) {
  auto leaf = [](const std::string& doc, const std::string& name) {
    auto at = doc.find("<" + name + ">");
    if (at == std::string::npos) return std::string("-");
    at += name.size() + 2;
    return doc.substr(at, doc.find('<', at) - at);
  };
  std::map<std::string, std::string> numbers;
  for (const auto& [path, doc] : documents) {
    if (path.ends_with("tvshow.nfo")) continue;
    numbers[path] = leaf(doc, "season") + "/" + leaf(doc, "episode");
  }
  return numbers;
}

TEST(EpisodeNumbers, ByDayOverTheShowsSeasonFoldersAndLaterRuns) {
  TempDir one;
  MakeShow(one);
  RunResult r1 = RunVantile({"-recursive", "-tvshow", "-jobs", "1", "lib"}, In(one));
  TempDir eight;
  MakeShow(eight);
  RunResult r8 = RunVantile({"-recursive", "-tvshow", "-jobs", "8", "lib"}, In(eight));
  EXPECT_EQ(r1.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r1.err), "");
  EXPECT_EQ(StripLogTimes(r8.out), StripLogTimes(r1.out));
  EXPECT_EQ(Documents(eight.path()), Documents(one.path()));
  const std::map<std::string, std::string> first = Documents(one.path());
  // In byte order of the paths; another show numbers on its own.
  EXPECT_EQ(Numbers(first), (std::map<std::string, std::string>{
                                {"lib/Night Desk/Night Desk 2023-05-01.nfo", "2023/50101"},
                                {"lib/Night Desk/Night Desk 20230501 Third.nfo", "2023/50102"},
                                {"lib/Night Desk/Season 2023/2023-05-01 Second.nfo", "2023/50103"},
                                {"lib/Night Desk/Season 2023/Night Desk 2023.05.02.nfo", "2023/50201"},
                                {"lib/Night Desk/Season 2024/Night Desk 2024-01-03.nfo", "2024/10301"},
                                {"lib/Other/Other 2023-05-01.nfo", "2023/50101"},
                            }));

  // Later downloads, one of an earlier day and one more of 1 May: nothing
  // written before changes.
  one.Write(kShow + "Season 2023/Night Desk 2023-04-30.mp4", Mp4File({{"\251nam", "Eve"}}));
  one.Write(kShow + "Night Desk 2023-05-01 Late.mp4", Mp4File({{"\251nam", "Late"}}));
  RunResult added = RunVantile({"-recursive", "-tvshow", "lib"}, In(one));
  EXPECT_EQ(added.exit_status, 0);
  auto second = Documents(one.path());
  auto numbers = Numbers(second);
  EXPECT_EQ(numbers["lib/Night Desk/Season 2023/Night Desk 2023-04-30.nfo"], "2023/43001");
  EXPECT_EQ(numbers["lib/Night Desk/Night Desk 2023-05-01 Late.nfo"], "2023/50104");
  for (const auto& [path, doc] : first) {
    if (path.ends_with("tvshow.nfo")) continue;
    EXPECT_EQ(second[path], doc) << path;
  }

  // Replaced, each document keeps its number; the bytes stay.
  RunResult replaced = RunVantile({"-recursive", "-tvshow", "-replace", "-jobs", "8", "lib"}, In(one));
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_EQ(Documents(one.path()), second);
}

// A key in a name naming a number another document of the show holds: the
// date gives it one, and a line says so; an oversized document is not read.
TEST(EpisodeNumbers, ANumberTakenFallsBackToTheDate) {
  TempDir dir;
  dir.Write("Desk/Desk 2023-05-01.mp4", Mp4File({{"\251nam", "First"}}));
  ASSERT_EQ(RunVantile({"-tvshow", "Desk/Desk 2023-05-01.mp4"}, In(dir)).exit_status, 0);
  // A document too large to be one of ours is passed over, with a line.
  dir.Write("Desk/huge.nfo", "<episodedetails>" + std::string(1 << 20, ' ') + "</episodedetails>");
  dir.Write("Desk/Desk S2023E50101.mp4", Mp4File({{"\251nam", "Keyed"}, {"\251day", "20230501"}}));
  RunResult r = RunVantile({"-tvshow", "Desk/Desk S2023E50101.mp4"}, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(StripLogTimes(r.out).find(
                "vantile: [nfo] numbers: \"Desk/Desk S2023E50101.mp4\" is season 2023 "
                "episode 50101, as \"Desk 2023-05-01.nfo\" is; numbered by its date: 50102\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("vantile: [nfo] numbers: passed over \"Desk/huge.nfo\": larger than 1 MiB\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(ReadFile(dir.Join("Desk/Desk S2023E50101.nfo")).find("<episode>50102</episode>"),
            std::string::npos);
}

// A run over a show that another run is writing waits for it: it reads
// back what the other wrote.
TEST(EpisodeNumbers, ARunWaitsForAnotherOverTheSameShow) {
  TempDir dir;
  dir.Write("Desk/Desk 2023-05-01.mp4", Mp4File({{"\251nam", "First"}}));
  int fd = ::open(dir.Join("Desk").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  RunResult r;
  std::thread run([&] { r = RunVantile({"-tvshow", "Desk/Desk 2023-05-01.mp4"}, In(dir)); });
  // Once the run waits for the folder (its request shows in /proc/locks as
  // blocked), the other run writes its document of that day.
  struct stat folder;
  ASSERT_EQ(::fstat(fd, &folder), 0);
  const std::string inode = ":" + std::to_string(folder.st_ino) + " ";
  bool waiting = false;
  for (int i = 0; i < 1000 && !waiting; ++i) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos) waiting = true;
    }
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting);
  dir.Write("Desk/Other.nfo",
            "<episodedetails><season>2023</season><episode>50101</episode></episodedetails>");
  ::close(fd);
  run.join();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("[nfo] numbers: waiting for another run writing in \"Desk/\"\n"), std::string::npos)
      << r.out;
  EXPECT_NE(ReadFile(dir.Join("Desk/Desk 2023-05-01.nfo")).find("<episode>50102</episode>"),
            std::string::npos);
}

}  // namespace

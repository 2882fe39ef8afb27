#include "application/show_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace application {
namespace {

nfo::EpisodeDetails Episode(const std::string& show, const std::string& href, const std::string& aired) {
  nfo::EpisodeDetails e;
  if (!show.empty() || !href.empty())
    e.ShowTitle = nfo::ShowTitle{.HRef = href, .Value = show, .XMLName = {}};
  e.Aired = aired;
  return e;
}

TEST(ShowTally, MajorityTitleItsAddressAndTheEarliestDate) {
  struct Case {
    const char* name;
    std::vector<nfo::EpisodeDetails> episodes;
    nfo::TVShow show;
  } cases[] = {
      {"the title most episodes carry wins",
       {Episode("Other", "", ""), Episode("Night Desk", "", ""), Episode("Night Desk", "", "")},
       {.title = "Night Desk", .premiered = "", .year = 0, .unique_id = {}}},
      {"of equal counts the first seen wins",
       {Episode("B", "", ""), Episode("A", "", ""), Episode("A", "", ""), Episode("B", "", "")},
       {.title = "B", .premiered = "", .year = 0, .unique_id = {}}},
      {"no show title: the folder's name",
       {Episode("", "", "2023-05-01"), Episode("", "https://example.com/orphan", "")},
       {.title = "Folder", .premiered = "2023-05-01", .year = 2023, .unique_id = {}}},
      {"the address comes from the winning title only, the first one given",
       {Episode("Loser", "https://example.com/loser", ""), Episode("Desk", "", ""),
        Episode("Desk", "https://example.com/desk", ""), Episode("Desk", "https://example.com/later", "")},
       {.title = "Desk",
        .premiered = "",
        .year = 0,
        .unique_id =
            {{.Type = "url", .Default = false, .Value = "https://example.com/desk", .XMLName = {}}}}},
      {"the earliest well-formed aired date of all episodes, whatever their show",
       {Episode("A", "", "2023-05-01"), Episode("B", "", "2021-12-31"), Episode("A", "", "2020-01-01T00:00"),
        Episode("A", "", "1999"), Episode("A", "", "2022-02-02")},
       {.title = "A", .premiered = "2021-12-31", .year = 2021, .unique_id = {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowTally tally;
    for (const auto& e : c.episodes) tally.Add(e);
    EXPECT_EQ(tally.episodes, static_cast<int>(c.episodes.size()));
    EXPECT_EQ(tally.Show("Folder"), c.show);
  }
}

TEST(ShowFolders, FolderPrefixAndName) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Join("Night Desk").c_str(), 0755), 0);
  const std::string tempName = dir.path().substr(dir.path().rfind('/') + 1);
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.Join("Night Desk").c_str()), 0);
  struct Case {
    const char* path;
    const char* prefix;
    const char* name;
  } cases[] = {
      {"clip.mp4", "", "Night Desk"},
      {"./clip.mp4", "./", "Night Desk"},
      {"sub/clip.mp4", "sub/", "sub"},
      {"sub//deeper/./clip.mp4", "sub//deeper/./", "deeper"},
      {"../clip.mp4", "../", tempName.c_str()},
      {"/srv/Shows/Desk/clip.mp4", "/srv/Shows/Desk/", "Desk"},
      {"/clip.mp4", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string prefix = FolderPrefix(c.path);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(FolderName(prefix), c.name);
  }
  ASSERT_EQ(::chdir(previous), 0);
  std::free(previous);
}

}  // namespace
}  // namespace application

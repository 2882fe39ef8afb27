/*
 * Checks the path helpers that locate a media file's folder and the show folder above it.
 * FolderPrefix keeps a path through its last slash, and FolderName names that folder, resolving an
 * empty or relative prefix against the working directory. IsSeasonFolderName recognises season
 * folder names, and ShowPrefix climbs out of one. The directory tests change into a temporary
 * folder so that relative paths have a known name, then change back.
 */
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

TEST(ShowFolders, FolderPrefixAndName) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Join("Night Desk").c_str(), 0755), 0);
  // The temporary directory's last component is what "../" names when run from inside "Night
  // Desk".
  const std::string tempName = dir.path().substr(dir.path().rfind('/') + 1);
  // getcwd with a null buffer allocates the result, hence the std::free once the directory is
  // restored.
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.Join("Night Desk").c_str()), 0);
  // Empty and "./" prefixes name the working folder. Empty and "." components are skipped, so
  // "sub//deeper/./" names "deeper", and the root has an empty name.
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

// The names Jellyfin's season parser and Kodi's guide give season folders,
// and near misses that are shows of their own.
TEST(ShowFolders, SeasonFolderNames) {
  // Separators may be space, underscore, dot or dash, and a trailing year in parentheses is
  // allowed. A four-digit number such as 2009 passes where a five-digit one does not.
  struct Case {
    const char* name;
    bool season;
  } cases[] = {
      {"Season 1", true},
      {"Season 01", true},
      {"season1", true},
      {"SEASON 2009", true},
      {"Season_3", true},
      {"Season.4", true},
      {"Season - 5", true},
      {"Season 7 (2016)", true},
      {"Series 2", true},
      {"S03", true},
      {"s1", true},
      {"Specials", true},
      {"specials", true},
      {"Staffel 2", true},
      {"Saison 3", true},
      {"Temporada 1", true},
      {"Stagione 4", true},
      {"S\u00c6SON 1", true},
      {"\u0421\u0435\u0437\u043e\u043d 2", true},
      {"Season", false},
      {"Season 1 Episode 2", false},
      {"Season 12345", false},
      {"Seasonal 1", false},
      {"Series of Talks", false},
      {"Night Desk", false},
      {"S03 Extras", false},
      {"S", false},
      {"SE01", false},
      {"Special", false},
      {"Extras", false},
      {"2023", false},
      {"Night Desk S02", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSeasonFolderName(c.name), c.season);
  }
}

// Working inside "Season 2" means an empty or "." prefix stands in a season folder, so "../" is
// appended. "../" reaches the temporary folder, which is no season, and stays as it is.
TEST(ShowFolders, ShowPrefixIsTheParentOfASeasonFolder) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkdir(dir.Join("Season 2").c_str(), 0755), 0);
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.Join("Season 2").c_str()), 0);
  struct Case {
    const char* prefix;
    const char* show;
  } cases[] = {
      {"Night Desk/", "Night Desk/"},
      {"Night Desk/Season 1/", "Night Desk/"},
      {"Night Desk/Specials//", "Night Desk/"},
      {"/srv/Night Desk/S03/", "/srv/Night Desk/"},
      {"Season 1/", ""},
      {"/Season 1/", "/"},
      // The run started inside a season folder: the show is above it.
      {"", "../"},
      {"./", "./../"},
      {"../Season 2/./", "../Season 2/./../"},
      {"../", "../"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(ShowPrefix(c.prefix), c.show);
  }
  ASSERT_EQ(::chdir(previous), 0);
  std::free(previous);
}

}  // namespace
}  // namespace application

#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/episode_numbers.hpp"
#include "application/media_rename.hpp"
#include "application/show_numbering.hpp"
#include "nfo/episode.hpp"
#include "nfo/tvshow.hpp"
#include "platform/log.hpp"

namespace application {

// What the episodes written into one folder say about their show.
struct ShowTally {
  struct Title {
    std::string value;
    std::string href;  // the first address given with this title
    int count = 0;
  };

  int episodes = 0;
  std::vector<Title> titles;   // in the order first seen
  std::string earliest_aired;  // year-month-day; "" when no episode had one

  void Add(const nfo::EpisodeDetails& episode);

  // The show: the title that most episodes carry (of equals, the first
  // seen), else `folder_name`; that title's address as a "url" identifier
  // when one was given; premiered and year from the earliest aired date.
  nfo::TVShow Show(const std::string& folder_name) const;
};

// The folder part of a local path as given, up to and including its last
// "/"; "" for a path without one.
std::string FolderPrefix(const std::string& path);

// The last element of the absolute, lexically cleaned folder; "" for "/".
std::string FolderName(const std::string& prefix);

// True when media centres take a folder of this name for a season of the
// show folder above it: "Specials", "S" and a number ("S03"), or a season
// word ("Season", "Series", and their French, German, Spanish, Italian,
// Danish and Russian forms) and a number, perhaps after blanks, dots, "_"
// or "-" and perhaps followed by a year in parentheses ("Season 7 (2016)").
// Letter case does not count.
bool IsSeasonFolderName(std::string_view name);

// The folder prefix (as FolderPrefix gives it) of the show that an episode
// in the folder `prefix` belongs to: the parent of a season folder, else the
// folder itself.
std::string ShowPrefix(const std::string& prefix);

// Gives each show folder that received episode documents in a run, in
// itself or in its season folders, the show document that media centres
// need before they take up its episodes, and points out media files whose
// names they cannot match.
class ShowFolders {
 public:
  // `args` is the run's whole argument list: a show folder's document is
  // written when the last argument naming a path in it or in one of its
  // season folders is finished.
  // With `numbering`, episodes are numbered (Number) and the run's show
  // folders are held against other runs until each one's show is finished.
  // With `rename` (its move set), Rename and RenameKept rename media files.
  explicit ShowFolders(const std::vector<std::string>& args, ShowNumberingEffects numbering = {},
                       RenameEffects rename = {});

  // Before a media file's document is written to `document`: gives the
  // episode its number in the show (EpisodeNumbers), against the show's
  // documents read back when it is first numbered. The first call locks
  // every show folder of the run still to be finished; each is let go when
  // its show is.
  void Number(const std::string& arg, const std::string& document, nfo::EpisodeDetails& episode,
              platform::Logger& info);

  // After Number, before the document is written: the media file's path
  // once renamed for its season and episode (MediaRenamer), `arg` when it
  // keeps its name. Holds the show folders as Number does.
  std::string Rename(const std::string& arg, const nfo::EpisodeDetails& episode, bool dry_run,
                     platform::Logger& info);

  // The same for a media file whose document exists and is kept.
  std::string RenameKept(const std::string& arg, const std::string& document, bool dry_run,
                         platform::Logger& info);

  // After a media file's document was written: logs a hint when Kodi or
  // Jellyfin would not take the file as that document's episode
  // (EpisodeHint), and counts the episode.
  void Written(const std::string& arg, const nfo::EpisodeDetails& episode, platform::Logger& info);

  // After the argument at `index` is finished: when it was its folder's
  // last, writes "tvshow.nfo" there, unless anything of that name exists.
  void Finished(std::size_t index, platform::Logger& info);

 private:
  struct Folder {
    std::string prefix;  // as the first written episode's argument spells it
    ShowTally tally;
    std::size_t last = 0;
    std::optional<EpisodeNumbers> numbers;  // read back at its first number
    std::shared_ptr<void> lock;             // held until the show is finished
  };

  // Locks every show folder of the run, once.
  void LockShows(platform::Logger& info);

  ShowNumberingEffects numbering_;
  bool locked_ = false;
  std::optional<MediaRenamer> renamer_;

  std::map<std::string, Folder> folders_;
  std::vector<std::string> keys_;  // per argument; "" for a web address
};

}  // namespace application

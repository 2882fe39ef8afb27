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
#include "application/show_document.hpp"
#include "application/show_numbering.hpp"
#include "nfo/episode.hpp"
#include "nfo/tvshow.hpp"
#include "platform/log.hpp"

namespace application {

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

// The show folder an argument belongs to, as one key for every spelling of
// it ("a/x.mp4", "./a/y.mp4") and for its season folders alike.
std::string FolderKey(const std::string& arg);

// Gives each show folder of a run's arguments the show document that media
// centres need before they take up its episodes, made from every episode
// document of the show (PlanShowDocument), and points out media files whose
// names they cannot match.
class ShowFolders {
 public:
  // `args` is the run's whole argument list: a show folder's document is
  // written when the last argument naming a path in it or in one of its
  // season folders is finished.
  // With `numbering`, episodes are numbered (Number) and the run's show
  // folders are held against other runs until each one's show is finished.
  // The show documents are read and written through `documents`.
  // With `rename` (its move set), Rename and RenameKept rename media files.
  explicit ShowFolders(const std::vector<std::string>& args, ShowNumberingEffects numbering = {},
                       ShowDocumentEffects documents = SystemShowDocumentEffects(),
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

  // With renames, before any argument is gathered: a journal that a
  // stopped run left in a folder of `args` is settled (holding the show
  // folders as Number does), so that no media file is gathered under a name
  // the settling changes; `args` as named after it, nothing when no folder
  // held a journal.
  std::optional<std::vector<std::string>> SettleFirst(const std::vector<std::string>& args, bool dry_run,
                                                      platform::Logger& info);

  // After a media file's document was written to `document`: logs a hint
  // when Kodi or Jellyfin would not take the file as that document's
  // episode (EpisodeHint), and keeps what the episode gives its show.
  void Written(const std::string& arg, const std::string& document, const nfo::EpisodeDetails& episode,
               platform::Logger& info);

  // After the argument at `index` is finished: when it was its show
  // folder's last, writes or rewrites "tvshow.nfo" there as
  // PlanShowDocument decides, from the show's documents read back (when
  // its first episode was numbered, else now) and those of this run.
  void Finished(std::size_t index, platform::Logger& info);

 private:
  struct Folder {
    std::string first;   // as the folder's first argument spells it
    std::string prefix;  // as the first written episode's argument spells it
    std::size_t last = 0;
    std::optional<EpisodeNumbers> numbers;          // read back at its first number
    std::optional<std::vector<ShowEpisode>> shown;  // read back with the numbers
    std::map<std::string, ShowEpisode> written;     // this run's, by document
    // A dry run's renames, which leave the files as they are: the media
    // file's new path by its document's old DocumentKey.
    std::map<std::string, std::string> moved;
    std::shared_ptr<void> lock;  // held until the show is finished
  };

  // Reads the show's documents back from `prefix` into the folder's
  // `shown` (and with `numbers`, its numbers), each under the name this
  // run gave it.
  void ReadBack(Folder& folder, const std::string& prefix, bool numbers, platform::Logger& info);

  // The show's documents as read back from `prefix`, those of this run in
  // their place.
  std::vector<ShowEpisode> Episodes(Folder& folder, const std::string& prefix, platform::Logger& info);

  // Locks every show folder of the run, once.
  void LockShows(platform::Logger& info);

  // After the media file `from` was renamed `to` (equal when it kept its
  // name; in a dry run, only said to be): its document read back goes by
  // the new names.
  void Moved(const std::string& from, const std::string& to, bool dry_run);

  ShowNumberingEffects numbering_;
  ShowDocumentEffects documents_;
  bool locked_ = false;
  std::optional<MediaRenamer> renamer_;

  std::map<std::string, Folder> folders_;
  std::vector<std::string> keys_;  // per argument; "" for a web address
};

}  // namespace application

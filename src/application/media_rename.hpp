#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/rename_journal.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace application {

// The key that -rename puts before a media file's name: "S" and the season,
// "E" and the episode, each of at least two digits ("S2023E50101",
// "S01E02").
std::string RenameKey(int season, int episode);

// The name `name` (a file name, no folder) gets with the key in front:
// the key, a blank, then the old name. Where the result would be longer than
// `name_max` bytes, the text between the key and a final " [id]" (the
// download tool's video identifier, before the extensions) is cut on a
// character boundary; `suffix_room` is how many bytes the longest of the
// group's suffixes (".info.json", "-thumb.webp") needs beyond the media
// file's stem. Nothing when even the key, the identifier and the suffixes
// do not fit. `stem` is the media file's name without its extension.
std::optional<std::string> KeyedStem(std::string_view stem, int season, int episode, std::size_t name_max,
                                     std::size_t suffix_room);

// The new name of the media file at `path` (absolute, as MediaCentrePath
// gives it) for its season and episode: KeyedStem and its extension, when
// the media centres read those numbers from the new path.
struct NewName {
  enum class Verdict { renamed, no_room, still_unread };
  Verdict verdict = Verdict::renamed;
  std::string name;  // `renamed`: the file name, no folder
};
NewName NewMediaName(std::string_view path, int season, int episode, std::size_t name_max,
                     std::size_t suffix_room);

// A directory entry as the listing of a folder gives it.
struct RenameEntry {
  enum class Type { regular, link, directory, other };
  std::string name;
  Type type = Type::regular;
};

// What moves with a media file, or why nothing does.
struct RenameGroup {
  enum class Verdict {
    ok,
    not_regular,  // the media file is gone, a link or not a regular file
    shared_stem,  // another media file has the same stem: `other`
    no_stem,      // a name such as ".mp4"
  };
  Verdict verdict = Verdict::ok;
  std::string other;
  // The media file's name first, then the others in byte order.
  std::vector<std::string> names;
};

// The entries of a folder that belong to the media file `media` (its name):
// itself and the names IsGroupSuffix allows after its stem, save the pieces
// of a download under way (IsPartialDownload) and the files another media
// file of a longer stem ("<stem>.Cut.mp4") takes as its own. Regular files
// and links move (a link is moved as the link, whatever it points to);
// folders of such names stay. Another media file of the same stem
// ("<stem>.mkv") makes it shared_stem. `is_media` tells media files by name.
RenameGroup SelectGroup(const std::vector<RenameEntry>& entries, const std::string& media,
                        const std::function<bool(const std::string& name)>& is_media);

// The bytes beyond the media file's stem (`names` is its group, the media
// file first) that the new names need: the longest suffix of the group and
// of what the run writes beside the media file after renaming it (".nfo",
// "-thumb.webp").
std::size_t SuffixRoom(const std::vector<std::string>& names, std::string_view stem);

// The moves of a group from its names and the media file's new stem.
std::vector<RenamePair> GroupMoves(const std::vector<std::string>& names, std::string_view stem,
                                   std::string_view new_stem);

// True when neither media centre needs the file renamed: Kodi and Jellyfin
// both take the path (absolute, as MediaCentrePath gives it) as the episode
// with this season and episode.
bool NameAsIntended(std::string_view path, int season, int episode);

// What a folder's journal entry is, read without following a link.
struct FoundJournal {
  enum class Kind {
    none,        // no entry of that name
    file,        // a regular file: `bytes`
    not_a_file,  // a link, folder, pipe or device: never followed nor replaced
    unreadable,  // cannot be opened or read, or larger than any journal
  };
  Kind kind = Kind::none;
  std::string bytes;
};

// What renaming needs from the file system.
struct RenameEffects {
  // The entries of the folder `prefix` ("" for the working folder, else
  // ending in "/"); nothing when it cannot be read.
  std::function<std::optional<std::vector<RenameEntry>>(const std::string& prefix)> list_folder;
  // Renames the entry `from` of the folder to `to` in the same folder, never
  // replacing anything.
  std::function<MoveStatus(const std::string& prefix, const std::string& from, const std::string& to)> move;
  // The journal entry of the folder.
  std::function<FoundJournal(const std::string& prefix)> read_journal;
  // Creates the folder's journal as a new file holding `bytes`, on the disk
  // with its name when it returns; an entry of that name already there is
  // an error, never replaced nor followed.
  std::function<platform::Status(const std::string& prefix, std::string_view bytes)> create_journal;
  // Adds `bytes` to the end of the journal this run created, flushed to
  // the disk before it returns when `sync`.
  std::function<platform::Status(const std::string& prefix, std::string_view bytes, bool sync)>
      append_journal;
  // Once the moves made in the folder are on the disk, removes its journal.
  std::function<platform::Status(const std::string& prefix)> remove_journal;
  // The season and episode of the episode document at `path`; nothing when
  // it cannot be read as one.
  std::function<std::optional<std::pair<int, int>>(const std::string& path)> read_numbers;
  // True for a media file's name (by its extension).
  std::function<bool(const std::string& name)> is_media;
  // The longest name the folder takes.
  std::function<std::size_t(const std::string& prefix)> name_max;
  // True when the run is being stopped: no group is begun then. Absent,
  // never.
  std::function<bool()> interrupted;
};

// renameat2(2) with RENAME_NOREPLACE, readdir and lstat, the journal
// created as a new file (CreateSyncedFile) and kept open for its appends,
// pugixml for documents, the host's MIME tables.
RenameEffects SystemRenameEffects();

// Renames media files whose names the media centres would not read as
// their episodes, each with its group, one after another on one thread.
// Each folder is listed once, when a rename first looks at it, and the
// listing is kept as the renames (or, in a dry run, the renames it prints)
// and the documents written leave it. A group of several files moves under
// the folder's journal, one per folder and run: its record goes to the disk
// before its first move and its mark follows its last, with interrupts
// held back meanwhile, so that a group moves whole even on Ctrl-C.
class MediaRenamer {
 public:
  MediaRenamer(RenameEffects effects, platform::Logger& error)
      : effects_(std::move(effects)), error_(error) {}
  // The journals still open are closed (CloseJournals).
  ~MediaRenamer();
  MediaRenamer(const MediaRenamer&) = delete;
  MediaRenamer& operator=(const MediaRenamer&) = delete;

  // The path the media file `arg` has after being renamed for its season
  // and episode; `arg` when it keeps its name. A journal in its folder is
  // settled first (Settle). With `dry_run` the lines are printed and nothing
  // moves.
  std::string Rename(const std::string& arg, int season, int episode, bool dry_run, platform::Logger& info);

  // The same for a media file whose document `document` exists and is kept:
  // the numbers are that document's.
  std::string RenameKept(const std::string& arg, const std::string& document, bool dry_run,
                         platform::Logger& info);

  // True when a folder of the local arguments among `args` holds a journal
  // entry (looked at without settling it).
  bool AnyJournal(const std::vector<std::string>& args) const;

  // Settles the journals of the folders of `args` before any of them is
  // gathered, and gives `args` as they are named after: a media file the
  // settling moved goes by its new name.
  std::vector<std::string> SettleFirst(const std::vector<std::string>& args, bool dry_run,
                                       platform::Logger& info);

  // The file at `path` was written by the run: a listing of its folder
  // takes it in.
  void Created(const std::string& path);

  // Ends the journals of the folders (prefixes) that `which` picks: once
  // their moves are on the disk, each is removed.
  void CloseJournals(const std::function<bool(const std::string& prefix)>& which);

 private:
  struct Folder {
    enum class State { open, unreadable, stuck };
    State state = State::open;
    // The folder's entries as the renames leave them.
    std::map<std::string, RenameEntry::Type> entries;
    std::string prefix;             // as first spelled, for the journal's effects
    bool journal = false;           // this run's journal is there
    std::size_t journal_bytes = 0;  // and holds this many bytes
  };

  // The folder of `prefix`, listed and with a stopped run's journal
  // settled at the first call; nothing when its journal stands unsettled.
  // The moves the settling made go to `settled` (old name to new).
  Folder* Open(const std::string& prefix, bool dry_run, platform::Logger& info,
               std::map<std::string, std::string>* settled = nullptr);
  // Finishes or undoes what a run stopped part way left in the folder;
  // false when the folder's journal stands unsettled.
  bool Settle(Folder& folder, const FoundJournal& found, bool dry_run, platform::Logger& info,
              std::map<std::string, std::string>* settled);
  // Puts the group's record in the folder's journal, on the disk.
  platform::Status Journal(Folder& folder, const std::vector<RenamePair>& moves);
  void Mark(Folder& folder, JournalGroup::Mark mark);
  void CloseJournal(Folder& folder);

  RenameEffects effects_;
  platform::Logger& error_;
  std::map<std::string, Folder> folders_;  // by the cleaned folder path
};

}  // namespace application

#include "application/media_rename.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "application/episode_art.hpp"
#include "application/episode_hint.hpp"
#include "application/episode_match.hpp"
#include "application/folder_walk.hpp"
#include "application/rename_group.hpp"
#include "application/show_folders.hpp"
#include "application/show_numbering.hpp"
#include "application/write_command.hpp"
#include "platform/fs.hpp"
#include "platform/image_format.hpp"
#include "platform/interrupt.hpp"
#include "platform/io.hpp"
#include "platform/listed_folders.hpp"
#include "platform/mime/mime.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/unicode/unicode.hpp"

namespace application {
namespace {

std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }

std::string_view TrimBlanksRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The part of a stem that must survive shortening: a final "[id]", with the
// blank before it.
std::size_t IdentifierStart(std::string_view stem) {
  if (!stem.ends_with(']')) return stem.size();
  auto open = stem.rfind('[');
  if (open == std::string_view::npos || open == 0) return stem.size();
  if (stem.substr(open + 1, stem.size() - open - 2).find(']') != std::string_view::npos) return stem.size();
  return stem[open - 1] == ' ' ? open - 1 : open;
}

std::string Stem(const std::string& name) { return WithoutExtension(name); }

void PrintMoves(const std::string& prefix, const std::vector<RenamePair>& moves, platform::Logger& info) {
  if (!info.Enabled()) return;
  for (const RenamePair& move : moves) {
    info.Print(fmt::format("[rename] {} -> {}", Q(prefix + move.from), Q(prefix + move.to)));
  }
}

std::string Failure(const MoveStatus& status, const std::string& prefix, const RenamePair& move) {
  switch (status.kind) {
    case MoveStatus::Kind::moved:
      break;
    case MoveStatus::Kind::exists:
      return Q(prefix + move.to) + " exists";
    case MoveStatus::Kind::unsupported:
      return "the file system cannot rename without replacing (" + status.reason + ")";
    case MoveStatus::Kind::failed:
      return "cannot rename " + Q(prefix + move.from) + ": " + status.reason;
  }
  return "";
}

// Moves back what was moved, the last first; false when one stays.
bool Undo(const RenameEffects& effects, const std::string& prefix, const std::vector<RenamePair>& moved,
          platform::Logger& error) {
  bool all = true;
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    MoveStatus back = effects.move(prefix, it->to, it->from);
    if (back.kind == MoveStatus::Kind::moved) continue;
    all = false;
    error.Print(
        fmt::format("[error] rename: cannot move {} back to {}: {}; the journal {} stays for the next run",
                    Q(prefix + it->to), Q(it->from), Failure(back, prefix, {it->to, it->from}),
                    Q(prefix + std::string(kRenameJournal))));
  }
  return all;
}

// How a group's moves went.
enum class Moved {
  all,
  undone,  // one failed, and those made were moved back
  stuck,   // one failed, and not all of those made could be moved back
};

// Does `moves` in order; on a failure undoes those done, and those in
// `moved` before them.
Moved MoveInOrder(const RenameEffects& effects, const std::string& prefix,
                  const std::vector<RenamePair>& moves, std::vector<RenamePair>& moved,
                  const std::string& subject, platform::Logger& error) {
  for (const RenamePair& move : moves) {
    MoveStatus status = effects.move(prefix, move.from, move.to);
    if (status.kind == MoveStatus::Kind::moved) {
      moved.push_back(move);
      continue;
    }
    bool undone = Undo(effects, prefix, moved, error);
    error.Print(fmt::format("[error] rename: {}: {}; {}", subject, Failure(status, prefix, move),
                            undone ? "nothing moved" : "not all could be moved back"));
    return undone ? Moved::undone : Moved::stuck;
  }
  return Moved::all;
}

// A journal this run created, open for its appends: `end` bytes written,
// `size` bytes long with the NUL bytes kept ahead.
struct OpenJournal {
  int fd = -1;
  std::size_t end = 0;
  std::size_t size = 0;
};

// The length a journal of `bytes` bytes is given: whole blocks of NUL
// bytes kept ahead of its end, written and flushed with it, so that the
// records to come are written over them. Flushing such a write needs no
// change to the file's length or blocks, which would cost the file
// system a commit of its own (of every rename since, too) per group.
std::size_t JournalRoom(std::size_t bytes) {
  constexpr std::size_t kStep = std::size_t{64} << 10;
  return (bytes / kStep + 1) * kStep;
}

// pwrite(2) of all of `data` at `offset`; 0, else the errno.
int WriteAt(int fd, std::string_view data, std::size_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes the file or folder at `path` to the disk; false when it cannot.
bool Sync(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// The folder's key: one for every spelling of it.
std::string FolderKeyOf(const std::string& prefix) {
  return platform::fs::Clean(prefix.empty() ? "." : prefix);
}

// The entries that may belong to the group of the media file named `stem`
// plus an extension: those whose names begin with it, found in the sorted
// listing.
std::vector<RenameEntry> Candidates(const std::map<std::string, RenameEntry::Type>& entries,
                                    const std::string& stem) {
  std::vector<RenameEntry> found;
  for (auto it = entries.lower_bound(stem); it != entries.end() && it->first.starts_with(stem); ++it) {
    found.push_back({it->first, it->second});
  }
  return found;
}

void Apply(std::map<std::string, RenameEntry::Type>& entries, const std::vector<RenamePair>& moves) {
  for (const RenamePair& move : moves) {
    auto it = entries.find(move.from);
    RenameEntry::Type type = it == entries.end() ? RenameEntry::Type::regular : it->second;
    if (it != entries.end()) entries.erase(it);
    entries[move.to] = type;
  }
}

std::string Where(const std::string& prefix) { return Q(prefix.empty() ? "." : prefix); }

}  // namespace

std::string RenameKey(int season, int episode) { return fmt::format("S{:02}E{:02}", season, episode); }

std::optional<std::string> KeyedStem(std::string_view stem, int season, int episode, std::size_t name_max,
                                     std::size_t suffix_room) {
  std::string key = RenameKey(season, episode);
  std::string whole = key + " " + std::string(stem);
  if (whole.size() + suffix_room <= name_max) return whole;
  std::size_t id_at = IdentifierStart(stem);
  std::string_view text = stem.substr(0, id_at);
  std::string_view id = stem.substr(id_at);
  // Without any text left, the key and the identifier alone.
  std::string_view bare = id;
  while (bare.starts_with(' ')) bare.remove_prefix(1);
  std::string least = bare.empty() ? key : key + " " + std::string(bare);
  if (least.size() + suffix_room > name_max) return std::nullopt;
  std::size_t fixed = key.size() + 1 + id.size() + suffix_room;
  std::string_view cut;
  if (fixed < name_max) cut = TrimBlanksRight(platform::unicode::PrefixWithin(text, name_max - fixed));
  if (cut.empty()) return least;
  return key + " " + std::string(cut) + std::string(id);
}

NewName NewMediaName(std::string_view path, int season, int episode, std::size_t name_max,
                     std::size_t suffix_room) {
  std::string name(path.substr(path.rfind('/') + 1));
  std::string folder(path.substr(0, path.size() - name.size()));
  std::string stem = Stem(name);
  auto keyed = KeyedStem(stem, season, episode, name_max, suffix_room);
  if (!keyed) return {NewName::Verdict::no_room, ""};
  std::string renamed = *keyed + name.substr(stem.size());
  if (!NameAsIntended(folder + renamed, season, episode)) return {NewName::Verdict::still_unread, renamed};
  return {NewName::Verdict::renamed, renamed};
}

RenameGroup SelectGroup(const std::vector<RenameEntry>& entries, const std::string& media,
                        const std::function<bool(const std::string& name)>& is_media) {
  RenameGroup group;
  std::string stem = Stem(media);
  if (stem.empty()) {
    group.verdict = RenameGroup::Verdict::no_stem;
    return group;
  }
  auto self =
      std::find_if(entries.begin(), entries.end(), [&](const RenameEntry& e) { return e.name == media; });
  if (self == entries.end() || self->type != RenameEntry::Type::regular) {
    group.verdict = RenameGroup::Verdict::not_regular;
    return group;
  }
  auto movable = [](const RenameEntry& e) {
    return e.type == RenameEntry::Type::regular || e.type == RenameEntry::Type::link;
  };
  // Only names that start with the stem can belong; among them, the longer
  // stems of other media files ("N.Cut.mp4" beside "N.mp4") and the pieces
  // of downloads under way.
  std::vector<const RenameEntry*> named;
  std::set<std::string> siblings;
  std::vector<std::string> rivals;
  for (const RenameEntry& entry : entries) {
    if (entry.name == media || !entry.name.starts_with(stem)) continue;
    named.push_back(&entry);
    siblings.insert(entry.name);
    if (!movable(entry) || !is_media(entry.name)) continue;
    std::string_view suffix = std::string_view(entry.name).substr(stem.size());
    // "N.mkv" beside "N.mp4": both would take the same files.
    if (suffix.starts_with('.') && suffix.find('.', 1) == std::string_view::npos) {
      group.verdict = RenameGroup::Verdict::shared_stem;
      group.other = entry.name;
      return group;
    }
    if (suffix.starts_with('.')) rivals.push_back(Stem(entry.name));
  }
  // A file that is as much another media file's ("N.Cut.jpg" is N.Cut.mp4's
  // picture and could be a thumbnail of N.mp4) is the one with the longer
  // stem, whichever is renamed first.
  auto rival_owns = [&](const std::string& name) {
    return std::any_of(rivals.begin(), rivals.end(), [&](const std::string& rival) {
      return name.starts_with(rival) && IsGroupSuffix(std::string_view(name).substr(rival.size()));
    });
  };
  std::vector<std::string> others;
  for (const RenameEntry* entry : named) {
    if (!movable(*entry) || !IsGroupSuffix(std::string_view(entry->name).substr(stem.size()))) continue;
    if (IsPartialDownload(entry->name, siblings) || rival_owns(entry->name)) continue;
    others.push_back(entry->name);
  }
  std::sort(others.begin(), others.end());
  group.names.push_back(media);
  group.names.insert(group.names.end(), others.begin(), others.end());
  return group;
}

std::size_t SuffixRoom(const std::vector<std::string>& names, std::string_view stem) {
  std::size_t room = 0;
  for (const std::string& name : names) room = std::max(room, name.size() - stem.size());
  if (names.empty()) return room;
  // After the rename the run writes the document and a thumbnail of the
  // format its source has, so each must fit too.
  const std::string& media = names.front();
  room = std::max(room, OutputPath(media).size() - stem.size());
  std::size_t thumb = ThumbStem(media).size() - stem.size();
  for (auto format : {platform::ImageFormat::jpeg, platform::ImageFormat::png, platform::ImageFormat::webp,
                      platform::ImageFormat::gif}) {
    room = std::max(room, thumb + platform::ImageExtension(format).size());
  }
  return room;
}

std::vector<RenamePair> GroupMoves(const std::vector<std::string>& names, std::string_view stem,
                                   std::string_view new_stem) {
  std::vector<RenamePair> moves;
  for (const std::string& name : names) {
    moves.push_back({name, std::string(new_stem) + name.substr(stem.size())});
  }
  return moves;
}

bool NameAsIntended(std::string_view path, int season, int episode) {
  KodiReading kodi = ReadAsKodi(path);
  bool kodi_ok = false;
  switch (kodi.kind) {
    case KodiReading::Kind::none:
    case KodiReading::Kind::sample:
      break;
    case KodiReading::Kind::date:
    case KodiReading::Kind::title:
      // The document's numbers stay.
      kodi_ok = true;
      break;
    case KodiReading::Kind::numbers:
      kodi_ok = kodi.season == season && kodi.episodes.size() == 1 && kodi.episodes.front() == episode;
      break;
  }
  // Jellyfin lets the document's numbers win over the name's.
  return kodi_ok && ReadAsJellyfin(path).kind == JellyfinReading::Kind::episode;
}

MediaRenamer::~MediaRenamer() {
  CloseJournals([](const std::string&) { return true; });
}

MediaRenamer::Folder* MediaRenamer::Open(const std::string& prefix, bool dry_run, platform::Logger& info,
                                         std::map<std::string, std::string>* settled) {
  auto [it, added] = folders_.try_emplace(FolderKeyOf(prefix));
  Folder& folder = it->second;
  if (!added) return folder.state == Folder::State::stuck ? nullptr : &folder;
  folder.prefix = prefix;
  FoundJournal found = effects_.read_journal(prefix);
  auto entries = effects_.list_folder(prefix);
  if (entries) {
    for (RenameEntry& entry : *entries) folder.entries.emplace(std::move(entry.name), entry.type);
  } else {
    folder.state = Folder::State::unreadable;
  }
  if (found.kind == FoundJournal::Kind::none) return &folder;
  if (!Settle(folder, found, dry_run, info, settled)) return nullptr;
  return &folder;
}

bool MediaRenamer::Settle(Folder& folder, const FoundJournal& found, bool dry_run, platform::Logger& info,
                          std::map<std::string, std::string>* settled) {
  const std::string& prefix = folder.prefix;
  std::string journal = prefix + std::string(kRenameJournal);
  auto stuck = [&](const std::string& why) {
    folder.state = Folder::State::stuck;
    error_.Print(fmt::format("[error] rename: {} {}; it stays, and nothing in its folder is renamed",
                             Q(journal), why));
    return false;
  };
  switch (found.kind) {
    case FoundJournal::Kind::none:
      return true;
    case FoundJournal::Kind::file:
      break;
    case FoundJournal::Kind::not_a_file:
      return stuck("is not a regular file");
    case FoundJournal::Kind::unreadable:
      return stuck("cannot be read");
  }
  auto groups = DecodeJournal(found.bytes);
  if (!groups) return stuck("cannot be read");
  if (folder.state == Folder::State::unreadable) return stuck("is in a folder that cannot be read");
  auto exists = [&](const std::string& name) { return folder.entries.contains(name); };

  // Groups marked as moved back are as they were. A group marked done is
  // finished should the power have gone before all its moves reached the
  // disk, and otherwise left alone: its files may have changed since. A
  // group under way must match the folder, or nothing is touched.
  std::vector<JournalPlan> plans;
  for (const JournalGroup& group : *groups) {
    if (group.mark == JournalGroup::Mark::back) continue;
    JournalPlan plan = PlanJournal(group.moves, exists);
    if (group.mark == JournalGroup::Mark::none && !plan.settles) {
      return stuck("does not match its folder, changed since the run that left it");
    }
    if (plan.settles && !plan.to_do.empty()) plans.push_back(std::move(plan));
  }

  std::string subject = "finishing " + Q(journal);
  for (JournalPlan& plan : plans) {
    std::vector<RenamePair> made = plan.to_do;
    bool finished = true;
    if (!dry_run) {
      std::vector<RenamePair> moved = plan.done;
      switch (MoveInOrder(effects_, prefix, plan.to_do, moved, subject, error_)) {
        case Moved::all:
          break;
        case Moved::undone:
          finished = false;
          made = moved;
          for (RenamePair& move : made) std::swap(move.from, move.to);
          break;
        case Moved::stuck:
          return stuck("was not settled");
      }
    }
    info.Print(fmt::format("[rename] {} the renames of a stopped run in {}", finished ? "finished" : "undid",
                           Where(prefix)));
    PrintMoves(prefix, made, info);
    Apply(folder.entries, made);
    if (settled) {
      for (const RenamePair& move : made) (*settled)[move.from] = move.to;
    }
  }
  if (dry_run) return true;
  if (auto removed = effects_.remove_journal(prefix); !removed) return stuck("cannot be removed");
  folder.entries.erase(std::string(kRenameJournal));
  return true;
}

platform::Status MediaRenamer::Journal(Folder& folder, const std::vector<RenamePair>& moves) {
  std::string record = EncodeGroup(moves);
  // A journal that has grown large is started afresh: every group in it is
  // settled.
  if (folder.journal && folder.journal_bytes + record.size() > kJournalMaxBytes / 2) CloseJournal(folder);
  if (folder.journal) {
    if (auto appended = effects_.append_journal(folder.prefix, record, true); !appended) {
      // What the journal holds after a failed write is unknown; every group
      // in it is settled.
      CloseJournal(folder);
      return appended;
    }
    folder.journal_bytes += record.size();
    return {};
  }
  std::string bytes = JournalHeader() + record;
  if (bytes.size() > kJournalMaxBytes / 2) {
    return platform::Fail("too many files named alike for the journal");
  }
  if (auto created = effects_.create_journal(folder.prefix, bytes); !created) return created;
  folder.journal = true;
  folder.journal_bytes = bytes.size();
  folder.entries[std::string(kRenameJournal)] = RenameEntry::Type::regular;
  return {};
}

void MediaRenamer::Mark(Folder& folder, JournalGroup::Mark mark) {
  std::string bytes = EncodeMark(mark);
  // Flushed with the next group's record: a mark lost with the power leaves
  // a group that the next run finds whole.
  if (auto appended = effects_.append_journal(folder.prefix, bytes, false); !appended) {
    CloseJournal(folder);
    return;
  }
  folder.journal_bytes += bytes.size();
}

void MediaRenamer::CloseJournal(Folder& folder) {
  if (!folder.journal) return;
  folder.journal = false;
  folder.entries.erase(std::string(kRenameJournal));
  if (auto removed = effects_.remove_journal(folder.prefix); !removed) {
    error_.Print(fmt::format("[error] rename: {}: {}", Q(folder.prefix + std::string(kRenameJournal)),
                             platform::text::RedactPasswords(removed.error().message)));
  }
}

void MediaRenamer::CloseJournals(const std::function<bool(const std::string& prefix)>& which) {
  for (auto& [key, folder] : folders_) {
    if (folder.journal && folder.state == Folder::State::open && which(folder.prefix)) CloseJournal(folder);
  }
}

std::string MediaRenamer::Rename(const std::string& arg, int season, int episode, bool dry_run,
                                 platform::Logger& info) {
  std::string prefix = FolderPrefix(arg);
  // A group a stopped run left half moved may hold this very file.
  Folder* folder = Open(prefix, dry_run, info);
  if (!folder) return arg;
  if (season <= 0 || episode <= 0) return arg;
  if (NameAsIntended(MediaCentrePath(arg), season, episode)) return arg;
  std::string media = arg.substr(prefix.size());

  if (folder->state == Folder::State::unreadable) {
    error_.Print(fmt::format("[error] rename: {}: its folder cannot be read; not renamed", Q(arg)));
    return arg;
  }
  // A file that came after the folder was listed (a download finished
  // meanwhile) is looked for again; a dry run keeps the folder as its
  // printed renames left it.
  if (!dry_run && !folder->entries.contains(media)) {
    if (auto entries = effects_.list_folder(prefix)) {
      folder->entries.clear();
      for (RenameEntry& entry : *entries) folder->entries.emplace(std::move(entry.name), entry.type);
    }
  }
  std::string stem = Stem(media);
  RenameGroup group = SelectGroup(Candidates(folder->entries, stem), media, effects_.is_media);
  switch (group.verdict) {
    case RenameGroup::Verdict::ok:
      break;
    case RenameGroup::Verdict::not_regular:
      info.Print(fmt::format("[rename] {} keeps its name: it is a link or no longer a file", Q(arg)));
      return arg;
    case RenameGroup::Verdict::shared_stem:
      info.Print(fmt::format("[rename] hint: {} keeps its name: {} is a media file of the same name", Q(arg),
                             Q(prefix + group.other)));
      return arg;
    case RenameGroup::Verdict::no_stem:
      return arg;
  }

  std::size_t suffix_room = SuffixRoom(group.names, stem);
  NewName name = NewMediaName(MediaCentrePath(arg), season, episode, effects_.name_max(prefix), suffix_room);
  switch (name.verdict) {
    case NewName::Verdict::renamed:
      break;
    case NewName::Verdict::no_room:
      error_.Print(
          fmt::format("[error] rename: {}: its key and identifier leave no room in the longest name "
                      "the folder takes; not renamed",
                      Q(arg)));
      return arg;
    case NewName::Verdict::still_unread:
      info.Print(
          fmt::format("[rename] hint: {} keeps its name: media centres would not read season {} "
                      "episode {} from {} either",
                      Q(arg), season, episode, Q(prefix + name.name)));
      return arg;
  }
  std::string renamed = prefix + name.name;
  std::string new_stem = Stem(name.name);
  std::vector<RenamePair> moves = GroupMoves(group.names, stem, new_stem);
  for (const RenamePair& move : moves) {
    if (folder->entries.contains(move.to)) {
      error_.Print(fmt::format("[error] rename: {}: {} exists; nothing moved", Q(arg), Q(prefix + move.to)));
      return arg;
    }
  }
  if (dry_run) {
    PrintMoves(prefix, moves, info);
    Apply(folder->entries, moves);
    return renamed;
  }
  // One move is whole by itself; several are journaled, and an interrupt
  // that comes meanwhile takes effect once the group is settled.
  std::optional<platform::InterruptsHeld> held;
  if (moves.size() > 1) {
    // Stopped between groups: this one stays as it is (the signal may wait
    // a moment for the thread that takes it).
    if (effects_.interrupted && effects_.interrupted()) return arg;
    held.emplace();
    if (auto journaled = Journal(*folder, moves); !journaled) {
      error_.Print(fmt::format("[error] rename: {}: {}; nothing moved", Q(arg),
                               platform::text::RedactPasswords(journaled.error().message)));
      return arg;
    }
  }
  std::vector<RenamePair> moved;
  switch (MoveInOrder(effects_, prefix, moves, moved, Q(arg), error_)) {
    case Moved::all:
      break;
    case Moved::undone:
      if (held) Mark(*folder, JournalGroup::Mark::back);
      return arg;
    case Moved::stuck:
      // A group not wholly moved back keeps the journal: the folder is not
      // touched again in this run.
      Apply(folder->entries, moved);
      folder->state = Folder::State::stuck;
      folder->journal = false;
      return arg;
  }
  if (held) Mark(*folder, JournalGroup::Mark::done);
  Apply(folder->entries, moves);
  PrintMoves(prefix, moves, info);
  return renamed;
}

std::string MediaRenamer::RenameKept(const std::string& arg, const std::string& document, bool dry_run,
                                     platform::Logger& info) {
  if (!effects_.is_media(arg.substr(FolderPrefix(arg).size()))) return arg;
  if (!Open(FolderPrefix(arg), dry_run, info)) return arg;
  auto numbers = effects_.read_numbers(document);
  if (!numbers) return arg;
  return Rename(arg, numbers->first, numbers->second, dry_run, info);
}

bool MediaRenamer::AnyJournal(const std::vector<std::string>& args) const {
  std::set<std::string> looked;
  for (const std::string& arg : args) {
    if (IsWebAddress(arg)) continue;
    std::string prefix = FolderPrefix(arg);
    if (folders_.contains(FolderKeyOf(prefix)) || !looked.insert(FolderKeyOf(prefix)).second) continue;
    if (effects_.read_journal(prefix).kind != FoundJournal::Kind::none) return true;
  }
  return false;
}

std::vector<std::string> MediaRenamer::SettleFirst(const std::vector<std::string>& args, bool dry_run,
                                                   platform::Logger& info) {
  std::map<std::string, std::map<std::string, std::string>> settled;  // by folder key
  for (const std::string& arg : args) {
    if (IsWebAddress(arg)) continue;
    std::string prefix = FolderPrefix(arg);
    std::string key = FolderKeyOf(prefix);
    if (folders_.contains(key)) continue;
    Open(prefix, dry_run, info, &settled[key]);
  }
  std::vector<std::string> named = args;
  for (std::string& arg : named) {
    if (IsWebAddress(arg)) continue;
    std::string prefix = FolderPrefix(arg);
    auto folder = settled.find(FolderKeyOf(prefix));
    if (folder == settled.end()) continue;
    if (auto it = folder->second.find(arg.substr(prefix.size())); it != folder->second.end()) {
      arg = prefix + it->second;
    }
  }
  return named;
}

void MediaRenamer::Created(const std::string& path) {
  std::string prefix = FolderPrefix(path);
  auto it = folders_.find(FolderKeyOf(prefix));
  if (it == folders_.end()) return;
  it->second.entries.emplace(path.substr(prefix.size()), RenameEntry::Type::regular);
}

RenameEffects SystemRenameEffects() {
  RenameEffects effects;
  auto folder = [](const std::string& prefix) { return prefix.empty() ? std::string(".") : prefix; };
  effects.list_folder = [folder](const std::string& prefix) -> std::optional<std::vector<RenameEntry>> {
    // The folder the walk listed, never where a link put at its name leads.
    auto reach = platform::fs::FolderReach::Of(folder(prefix));
    if (!reach) return std::nullopt;
    int fd = ::open(reach->Through(folder(prefix) + "/.").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return std::nullopt;
    }
    std::vector<RenameEntry> entries;
    while (dirent* d = ::readdir(dir)) {
      std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      RenameEntry entry{std::string(name), RenameEntry::Type::other};
      // The listing says the type on most file systems; the others need a
      // status call per entry.
      mode_t mode = DTTOIF(d->d_type);
      struct stat st;
      if (d->d_type == DT_UNKNOWN && ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        mode = st.st_mode;
      if (S_ISREG(mode)) entry.type = RenameEntry::Type::regular;
      if (S_ISLNK(mode)) entry.type = RenameEntry::Type::link;
      if (S_ISDIR(mode)) entry.type = RenameEntry::Type::directory;
      entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
  };
  effects.move = [folder](const std::string& prefix, const std::string& from, const std::string& to) {
    // Within the folder the walk listed, never where a link put at its name
    // since leads.
    auto reach = platform::fs::FolderReach::Of(folder(prefix));
    if (!reach) return MoveStatus{MoveStatus::Kind::failed, reach.error().message};
    std::string a = reach->Through(prefix + from);
    std::string b = reach->Through(prefix + to);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return MoveStatus{};
    int err = errno;
    MoveStatus status{MoveStatus::Kind::failed, platform::io::ErrnoText(err)};
    if (err == EEXIST) status.kind = MoveStatus::Kind::exists;
    // Where renameat2 or its flag is not known: no rename that could
    // replace is tried in its place.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP) {
      status.kind = MoveStatus::Kind::unsupported;
    }
    return status;
  };
  effects.read_journal = [folder](const std::string& prefix) {
    std::string path = prefix + std::string(kRenameJournal);
    FoundJournal found;
    // A folder no longer the one listed holds no journal of its own; its
    // listing then fails and nothing in it is renamed.
    auto reach = platform::fs::FolderReach::Of(folder(prefix));
    if (!reach) return found;
    // Never through a link; a pipe is opened without waiting for a writer.
    int fd = ::open(reach->Through(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT) return found;
      found.kind = errno == ELOOP ? FoundJournal::Kind::not_a_file : FoundJournal::Kind::unreadable;
      return found;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      found.kind = FoundJournal::Kind::not_a_file;
      return found;
    }
    found.kind = FoundJournal::Kind::file;
    char buf[1 << 16];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || found.bytes.size() + static_cast<std::size_t>(n) > kJournalMaxBytes) {
        found.kind = FoundJournal::Kind::unreadable;
        found.bytes.clear();
        break;
      }
      if (n == 0) break;
      found.bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return found;
  };
  // The journals this run created, open for their appends: a name is never
  // opened again, so nothing put in a journal's place meanwhile is written.
  auto open = std::make_shared<std::map<std::string, OpenJournal>>();
  // Against a power cut the journal is on the disk, with its name, before
  // the first move, and the moves are before it is removed.
  effects.create_journal = [folder, open](const std::string& prefix,
                                          std::string_view bytes) -> platform::Status {
    std::string path = prefix + std::string(kRenameJournal);
    std::string padded(bytes);
    padded.resize(JournalRoom(bytes.size()), '\0');
    auto created = platform::fs::CreateSyncedFile(path, padded);
    if (!created) return std::unexpected(created.error());
    if (!Sync(folder(prefix), O_DIRECTORY)) {
      int err = errno;
      ::close(*created);
      (void)::unlink(path.c_str());
      return platform::Fail("sync " + folder(prefix) + ": " + platform::io::ErrnoText(err));
    }
    (*open)[prefix] = OpenJournal{*created, bytes.size(), padded.size()};
    return {};
  };
  effects.append_journal = [open](const std::string& prefix, std::string_view bytes,
                                  bool sync) -> platform::Status {
    std::string path = prefix + std::string(kRenameJournal);
    auto it = open->find(prefix);
    if (it == open->end()) return platform::Fail("write " + path + ": " + platform::io::ErrnoText(EBADF));
    OpenJournal& journal = it->second;
    std::string chunk(bytes);
    // Past the room kept, more is kept again in the same write.
    if (journal.end + chunk.size() > journal.size)
      chunk.resize(JournalRoom(journal.end + chunk.size()) - journal.end, '\0');
    std::size_t at = journal.end;
    if (int err = WriteAt(journal.fd, chunk, at); err != 0) {
      return platform::Fail("write " + path + ": " + platform::io::ErrnoText(err));
    }
    journal.end = at + bytes.size();
    journal.size = std::max(journal.size, at + chunk.size());
    if (sync && ::fdatasync(journal.fd) != 0) {
      return platform::Fail("sync " + path + ": " + platform::io::ErrnoText(errno));
    }
    return {};
  };
  effects.remove_journal = [folder, open](const std::string& prefix) -> platform::Status {
    std::string path = prefix + std::string(kRenameJournal);
    if (auto it = open->find(prefix); it != open->end()) {
      ::close(it->second.fd);
      open->erase(it);
    }
    if (!Sync(folder(prefix), O_DIRECTORY)) {
      return platform::Fail("sync " + folder(prefix) + ": " + platform::io::ErrnoText(errno));
    }
    // A journal left in a folder that is no longer the one listed stays for
    // the next run, which finds every group in it marked.
    auto reach = platform::fs::FolderReach::Of(folder(prefix));
    if (!reach) return platform::Fail("remove " + path + ": " + reach.error().message);
    if (::unlink(reach->Through(path).c_str()) != 0 && errno != ENOENT) {
      return platform::Fail("remove " + path + ": " + platform::io::ErrnoText(errno));
    }
    return {};
  };
  effects.read_numbers = [](const std::string& path) -> std::optional<std::pair<int, int>> {
    platform::DiscardLogger quiet;
    auto shown = ReadEpisodeDocument(path, quiet);
    if (!shown) return std::nullopt;
    return std::make_pair(shown->season, shown->episode);
  };
  effects.is_media = IsMediaName;
  effects.name_max = [folder](const std::string& prefix) { return platform::fs::NameMax(folder(prefix)); };
  effects.interrupted = platform::InterruptPending;
  return effects;
}

}  // namespace application

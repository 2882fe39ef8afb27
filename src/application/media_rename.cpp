#include "application/media_rename.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// Does `moves` in order; on a failure undoes those done. True when all
// were done.
bool MoveInOrder(const RenameEffects& effects, const std::string& prefix,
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
    if (undone) (void)effects.remove_journal(prefix);
    return false;
  }
  return true;
}

// Flushes the file or folder at `path` to the disk; false when it cannot.
bool Sync(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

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

std::string MediaRenamer::Rename(const std::string& arg, int season, int episode, bool dry_run,
                                 platform::Logger& info) {
  std::string prefix = FolderPrefix(arg);
  // A group a stopped run left half moved may hold this very file.
  if (!Settle(prefix, dry_run, info)) return arg;
  if (season <= 0 || episode <= 0) return arg;
  if (NameAsIntended(MediaCentrePath(arg), season, episode)) return arg;
  std::string media = arg.substr(prefix.size());

  auto entries = effects_.list_folder(prefix);
  if (!entries) {
    error_.Print(fmt::format("[error] rename: {}: its folder cannot be read; not renamed", Q(arg)));
    return arg;
  }
  RenameGroup group = SelectGroup(*entries, media, effects_.is_media);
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

  std::string stem = Stem(media);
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
    bool taken = std::any_of(entries->begin(), entries->end(),
                             [&](const RenameEntry& e) { return e.name == move.to; });
    if (taken) {
      error_.Print(fmt::format("[error] rename: {}: {} exists; nothing moved", Q(arg), Q(prefix + move.to)));
      return arg;
    }
  }
  if (dry_run) {
    PrintMoves(prefix, moves, info);
    return renamed;
  }
  if (auto written = effects_.write_journal(prefix, EncodeJournal(moves)); !written) {
    error_.Print(fmt::format("[error] rename: {}: {}; nothing moved", Q(arg),
                             platform::text::RedactPasswords(written.error().message)));
    return arg;
  }
  std::vector<RenamePair> moved;
  if (!MoveInOrder(effects_, prefix, moves, moved, Q(arg), error_)) {
    // A group not wholly moved back leaves its journal: the folder is not
    // touched again in this run.
    if (effects_.read_journal(prefix)) unsettled_.insert(prefix);
    return arg;
  }
  if (auto removed = effects_.remove_journal(prefix); !removed) {
    error_.Print(fmt::format("[error] rename: {}: {}", Q(prefix + std::string(kRenameJournal)),
                             platform::text::RedactPasswords(removed.error().message)));
  }
  PrintMoves(prefix, moves, info);
  return renamed;
}

std::string MediaRenamer::RenameKept(const std::string& arg, const std::string& document, bool dry_run,
                                     platform::Logger& info) {
  if (!effects_.is_media(arg.substr(FolderPrefix(arg).size()))) return arg;
  if (!Settle(FolderPrefix(arg), dry_run, info)) return arg;
  auto numbers = effects_.read_numbers(document);
  if (!numbers) return arg;
  return Rename(arg, numbers->first, numbers->second, dry_run, info);
}

bool MediaRenamer::Settle(const std::string& prefix, bool dry_run, platform::Logger& info) {
  if (unsettled_.contains(prefix)) return false;
  if (!settled_.insert(prefix).second) return true;
  auto bytes = effects_.read_journal(prefix);
  if (!bytes) return true;
  std::string journal = prefix + std::string(kRenameJournal);
  auto stuck = [&](const std::string& why) {
    unsettled_.insert(prefix);
    settled_.erase(prefix);
    error_.Print(fmt::format("[error] rename: {} {}; it stays, and nothing in its folder is renamed",
                             Q(journal), why));
    return false;
  };
  if (dry_run) {
    unsettled_.insert(prefix);
    info.Print(fmt::format("[rename] {} is left by a stopped run; nothing in its folder would be renamed",
                           Q(journal)));
    return false;
  }
  auto moves = DecodeJournal(*bytes);
  if (!moves) return stuck("cannot be read");
  auto entries = effects_.list_folder(prefix);
  if (!entries) return stuck("is in a folder that cannot be read");
  std::set<std::string> names;
  for (const RenameEntry& entry : *entries) names.insert(entry.name);
  JournalPlan plan = PlanJournal(*moves, names);
  if (!plan.settles) return stuck("does not match its folder, changed since the run that left it");

  std::vector<RenamePair> moved = plan.done;
  std::string subject = "finishing " + Q(journal);
  if (!MoveInOrder(effects_, prefix, plan.to_do, moved, subject, error_)) {
    if (effects_.read_journal(prefix)) return stuck("was not settled");
    info.Print(
        fmt::format("[rename] undid the renames of a stopped run in {}", Q(prefix.empty() ? "." : prefix)));
    for (RenamePair& move : moved) std::swap(move.from, move.to);
    PrintMoves(prefix, moved, info);
    return true;
  }
  if (auto removed = effects_.remove_journal(prefix); !removed) return stuck("cannot be removed");
  info.Print(
      fmt::format("[rename] finished the renames of a stopped run in {}", Q(prefix.empty() ? "." : prefix)));
  PrintMoves(prefix, plan.to_do, info);
  return true;
}

RenameEffects SystemRenameEffects() {
  RenameEffects effects;
  auto folder = [](const std::string& prefix) { return prefix.empty() ? std::string(".") : prefix; };
  effects.list_folder = [folder](const std::string& prefix) -> std::optional<std::vector<RenameEntry>> {
    int fd = ::open(folder(prefix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  effects.read_journal = [](const std::string& prefix) -> std::optional<std::string> {
    std::string path = prefix + std::string(kRenameJournal);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[4096];
    // A journal names one group: a few KiB at most.
    while (bytes.size() < (1 << 20)) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
  };
  // Against a power cut the journal is on the disk, with its name, before
  // the first move, and the moves are before it is removed.
  effects.write_journal = [folder](const std::string& prefix, std::string_view bytes) -> platform::Status {
    std::string path = prefix + std::string(kRenameJournal);
    if (auto written = platform::fs::WriteFileAtomic(path, bytes); !written) return written;
    if (!Sync(path, O_NOFOLLOW) || !Sync(folder(prefix), O_DIRECTORY)) {
      int err = errno;
      (void)::unlink(path.c_str());
      return platform::Fail("sync " + path + ": " + platform::io::ErrnoText(err));
    }
    return {};
  };
  effects.remove_journal = [folder](const std::string& prefix) -> platform::Status {
    std::string path = prefix + std::string(kRenameJournal);
    if (!Sync(folder(prefix), O_DIRECTORY)) {
      return platform::Fail("sync " + folder(prefix) + ": " + platform::io::ErrnoText(errno));
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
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
  return effects;
}

}  // namespace application

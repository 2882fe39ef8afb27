#include "application/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "application/write_command.hpp"
#include "platform/io.hpp"
#include "platform/listed_folders.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"

namespace application {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The name's dotted part just before its extension: "temp" for
// "N.temp.mp4"; "" when the name has fewer than two dots.
std::string_view PieceMark(std::string_view name) {
  auto last = name.rfind('.');
  if (last == std::string_view::npos || last == 0) return {};
  auto before = name.rfind('.', last - 1);
  if (before == std::string_view::npos) return {};
  return name.substr(before + 1, last - before - 1);
}

// A format identifier as the download tool names its pieces: "f" and a
// number, perhaps with a suffix ("f137", "f140-1", "f251-drc").
bool IsFormatMark(std::string_view mark) {
  if (mark.size() < 2 || mark[0] != 'f' || !IsDigit(mark[1])) return false;
  std::size_t i = 1;
  while (i < mark.size() && IsDigit(mark[i])) ++i;
  return i == mark.size() || mark[i] == '-';
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

platform::Error PathError(const char* op, const std::string& path, int err) {
  return platform::MakeError(std::string(op) + " " + path + ": " + platform::io::ErrnoText(err));
}

FolderEntry::Type TypeOf(int dir_fd, const dirent& d) {
  // Most file systems say in the entry itself what a plain file or a folder
  // is; asking each entry's status instead costs a system call per file,
  // which is most of the time a walk over a large library takes.
  if (d.d_type == DT_REG) return FolderEntry::Type::file;
  if (d.d_type == DT_DIR) return FolderEntry::Type::folder;
  if (d.d_type != DT_LNK && d.d_type != DT_UNKNOWN) return FolderEntry::Type::other;
  const char* name = d.d_name;
  struct stat st;
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FolderEntry::Type::other;
  if (S_ISDIR(st.st_mode)) return FolderEntry::Type::folder;
  if (S_ISREG(st.st_mode)) return FolderEntry::Type::file;
  if (!S_ISLNK(st.st_mode)) return FolderEntry::Type::other;
  // A link counts for what it leads to; a link to nothing is nothing.
  if (::fstatat(dir_fd, name, &st, 0) != 0) return FolderEntry::Type::other;
  if (S_ISDIR(st.st_mode)) return FolderEntry::Type::link_to_folder;
  if (S_ISREG(st.st_mode)) return FolderEntry::Type::link_to_file;
  return FolderEntry::Type::other;
}

// The names of the folders from `root` down to `path`, which the walk
// spelled by joining them to `root`.
std::vector<std::string> NamesBelow(const std::string& root, const std::string& path) {
  std::vector<std::string> names;
  std::string_view rest = std::string_view(path).substr(root.size());
  while (!rest.empty()) {
    if (rest.front() == '/') {
      rest.remove_prefix(1);
      continue;
    }
    auto slash = rest.find('/');
    names.emplace_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return names;
}

platform::Result<FolderListing> ListFolder(const std::string& root, const std::string& path) {
  // A folder below the argument is reached from it without following a
  // link: one made at its name since its parent was listed would lead the
  // walk, and what the run writes, out of the tree.
  DIR* dir = nullptr;
  std::vector<std::string> names = path == root ? std::vector<std::string>() : NamesBelow(root, path);
  if (names.empty()) {
    dir = ::opendir(path.c_str());
    if (!dir) return std::unexpected(PathError("open", path, errno));
  } else {
    auto fd = platform::fs::OpenBelow(root, names, O_RDONLY);
    if (!fd) return std::unexpected(platform::MakeError("open " + path + ": " + fd.error().message));
    dir = ::fdopendir(*fd);
    if (!dir) {
      int err = errno;
      ::close(*fd);
      return std::unexpected(PathError("open", path, err));
    }
  }
  FolderListing listing;
  struct stat st;
  if (::fstat(::dirfd(dir), &st) == 0) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    if (!names.empty())
      platform::fs::RememberListed(path, {root, std::move(names), listing.device, listing.inode});
  }
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) break;
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    // Hidden entries are never taken, so their type is not asked for.
    FolderEntry::Type type = name.starts_with('.') ? FolderEntry::Type::other : TypeOf(::dirfd(dir), *d);
    listing.entries.push_back(FolderEntry{std::move(name), type});
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) return std::unexpected(PathError("read", path, err));
  return listing;
}

}  // namespace

WalkEffects SystemWalkEffects(std::function<std::string(const std::string&)> media_type) {
  WalkEffects effects;
  effects.list = ListFolder;
  effects.is_folder = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  effects.media_type = std::move(media_type);
  return effects;
}

bool IsPartialDownload(const std::string& name, const std::set<std::string>& siblings) {
  if (name.ends_with(".part") || name.ends_with(".ytdl")) return true;
  // A fragmented download keeps its pieces as "X.part-Frag7".
  if (name.find(".part-Frag") != std::string::npos) return true;
  if (siblings.contains(name + ".part") || siblings.contains(name + ".ytdl")) return true;
  std::string_view mark = PieceMark(name);
  return mark == "temp" || IsFormatMark(mark);
}

bool IsIgnoredFolder(const std::set<std::string>& names) {
  return names.contains(".nomedia") || names.contains(".ignore");
}

Take Choose(const FolderEntry& entry, const std::set<std::string>& siblings,
            const std::function<std::string(const std::string&)>& media_type) {
  if (entry.name.starts_with('.')) return Take::pass;
  switch (entry.type) {
    case FolderEntry::Type::folder:
      return Take::descend;
    case FolderEntry::Type::file:
    case FolderEntry::Type::link_to_file:
      break;
    case FolderEntry::Type::link_to_folder:
    case FolderEntry::Type::other:
      return Take::pass;
  }
  if (IsPartialDownload(entry.name, siblings)) return Take::pass;
  // The same test the write command gives a media argument, so that no file
  // the walk hands it ends as an unknown-kind error.
  std::string type;
  return LocalKindOf(entry.name, media_type, type) == Kind::media ? Take::media : Take::pass;
}

std::vector<std::string> ExpandFolders(const platform::Context& ctx, const std::vector<std::string>& args,
                                       const WalkEffects& effects, platform::Logger& error, int& unreadable) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    if (IsWebAddress(arg) || !effects.is_folder(arg)) {
      out.push_back(arg);
      continue;
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Folders still to walk, the next on top: a stack instead of recursion,
    // so that a deep tree costs memory, not call frames.
    std::vector<std::string> pending{arg};
    while (!pending.empty() && !ctx.Done()) {
      std::string folder = std::move(pending.back());
      pending.pop_back();
      auto listing = effects.list(arg, folder);
      if (!listing) {
        // Passwords are hidden as in every line that quotes an argument.
        error.Print(fmt::format("[error] Folder: {}: {}",
                                platform::text::Quote(platform::text::RedactPasswords(folder)),
                                platform::text::RedactPasswords(listing.error().message)));
        ++unreadable;
        continue;
      }
      // Links to folders are never followed, but a folder may still lie
      // below itself through a bind mount.
      if (listing->inode != 0 && !seen.emplace(listing->device, listing->inode).second) continue;
      std::sort(listing->entries.begin(), listing->entries.end(),
                [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
      std::set<std::string> names;
      for (const FolderEntry& e : listing->entries) names.insert(e.name);
      // The argument itself is walked even when it holds a marker: the user
      // named it.
      if (folder != arg && IsIgnoredFolder(names)) continue;
      std::vector<std::string> folders;
      for (const FolderEntry& e : listing->entries) {
        switch (Choose(e, names, effects.media_type)) {
          case Take::media:
            out.push_back(Join(folder, e.name));
            break;
          case Take::descend:
            folders.push_back(Join(folder, e.name));
            break;
          case Take::pass:
            break;
        }
      }
      pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
  }
  return out;
}

std::string RunLine(const RunCount& count, int unreadable) {
  return fmt::format("[run] {} written, {} already there, {} failed", count.written, count.existing,
                     count.failed + unreadable);
}

}  // namespace application

/*
 * Reads a show's episode documents back from disk and keeps concurrent runs apart while they
 * number episodes. ReadShow scans the show folder and each subfolder whose name marks a season,
 * parsing every episode document small enough to read and pairing it with the media file of the
 * same stem. Each document is named by DocumentKey, its absolute, lexically cleaned path, so
 * different spellings compare equal. The locks are flock(2) calls on folder descriptors, shared
 * within a process by device and inode and taken in sorted real-path order.
 * SystemShowNumberingEffects joins the reader and the locker for ShowFolders.
 */
#include "application/show_numbering.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "application/episode_hint.hpp"
#include "application/show_folders.hpp"
#include "application/write_command.hpp"
#include "platform/fs.hpp"
#include "platform/mime/mime.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/unicode/unicode.hpp"

namespace application {
namespace {

// Redacts passwords before quoting, so any path put in a log message is shown without them.
std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }

// The names in a folder, or none when it cannot be read.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // "" means the current folder. An unreadable folder gives an empty list, so its show is read as
  // having no documents.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  // readdir returns entries in no fixed order; MediaBeside sorts its own copy.
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// The media file beside each document of `names`, by the document's
// name: one named as it is but for a media extension (the first in byte
// order when there are several).
std::map<std::string, std::string> MediaBeside(std::vector<std::string> names) {
  // Sorted, so the first media file in byte order wins: for "ep.nfo", "ep.mkv" and "ep.mp4",
  // "ep.nfo" maps to "ep.mkv".
  std::sort(names.begin(), names.end());
  std::set<std::string> stems;
  for (const std::string& name : names) {
    if (name.ends_with(".nfo")) stems.insert(name.substr(0, name.size() - 4));
  }
  std::map<std::string, std::string> media;
  for (const std::string& name : names) {
    std::string ext = Extension(name);
    if (ext.empty() || ext == ".nfo") continue;
    std::string stem = name.substr(0, name.size() - ext.size());
    // A name whose stem has no document is skipped, and so is one whose document already has a
    // media file.
    if (!stems.contains(stem) || media.contains(stem + ".nfo")) continue;
    if (IsMediaName(name)) media[stem + ".nfo"] = name;
  }
  return media;
}

// The episode document at `path`, its numbers named by DocumentKey.
std::optional<ReadEpisode> ReadDocument(const std::string& path, platform::Logger& info) {
  // Unreadable, non-regular and oversized files all come back as nullopt here.
  auto bytes = ReadSmallDocument(path, info);
  if (!bytes) return std::nullopt;
  auto read = ParseEpisodeDocument(*bytes);
  if (read) read->numbers.document = DocumentKey(path);
  return read;
}

void ReadFolder(const std::string& folder, std::vector<ReadEpisode>& out, platform::Logger& info) {
  std::vector<std::string> names = Names(folder);
  std::map<std::string, std::string> media = MediaBeside(names);
  for (const std::string& name : names) {
    // The show and season documents are not episodes, so they are never parsed as such.
    if (!name.ends_with(".nfo") || name == "tvshow.nfo" || name == "season.nfo") continue;
    auto read = ReadDocument(folder + name, info);
    if (!read) continue;
    // The show entry takes the same key as the numbers, so ShowFolders can match both by one name.
    read->show.document = read->numbers.document;
    if (auto it = media.find(name); it != media.end())
      read->show.media = MediaCentrePath(folder + it->second);
    out.push_back(std::move(*read));
  }
}

std::vector<ReadEpisode> ReadShow(const std::string& prefix, platform::Logger& info) {
  std::vector<ReadEpisode> shown;
  ReadFolder(prefix, shown, info);
  for (const std::string& name : Names(prefix)) {
    // Only one level down: a season folder's own subfolders are not read.
    if (!IsSeasonFolderName(name)) continue;
    struct stat st;
    std::string folder = prefix + name + "/";
    // stat follows links, so a link to a folder with a season name is read too.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ReadFolder(folder, shown, info);
  }
  return shown;
}

// The show folders this process holds, by device and inode: a folder
// reached by two spellings (a link) is locked once, as a second flock(2) on
// another descriptor of it would wait for this very process.
struct HeldFolders {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<void>> held;
};

std::shared_ptr<void> LockShow(HeldFolders& held, const std::string& prefix, platform::Logger& info) {
  std::string folder = prefix.empty() ? "." : prefix;
  // O_DIRECTORY makes the open fail for a non-folder, which ENOTDIR then passes over silently.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto say = [&](const char* what) {
    info.Print(fmt::format("[nfo] numbers: cannot lock {}: {}; numbered without holding other runs off",
                           Q(prefix), what));
  };
  if (fd < 0) {
    // A folder that is not there gets no documents to number.
    if (errno != ENOENT && errno != ENOTDIR) say(std::strerror(errno));
    return nullptr;
  }
  struct stat st;
  // The device and inode identify the folder however it was spelled.
  if (::fstat(fd, &st) != 0) {
    say(std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  // The mutex is held through any wait below, so a second thread locking the same folder finds the
  // stored lock instead of taking a new flock.
  std::lock_guard guard(held.mutex);
  auto key = std::make_pair(st.st_dev, st.st_ino);
  if (auto it = held.held.find(key); it != held.held.end()) {
    if (auto same = it->second.lock()) {
      ::close(fd);
      return same;
    }
  }
  // A non-blocking attempt comes first, so "waiting" is printed only when another holder exists;
  // the blocking retry repeats after signals.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      info.Print("[nfo] numbers: waiting for another run writing in " + Q(prefix));
      int r;
      do r = ::flock(fd, LOCK_EX);
      while (r != 0 && errno == EINTR);
      if (r != 0) {
        say(std::strerror(errno));
        ::close(fd);
        // Every failure returns nullptr, and numbering goes on without the lock.
        return nullptr;
      }
    } else {
      say(std::strerror(errno));
      ::close(fd);
      return nullptr;
    }
  }
  // Closing the descriptor ends the lock.
  std::shared_ptr<void> lock(new int(fd), [](void* p) {
    int* owned = static_cast<int*>(p);
    ::close(*owned);
    delete owned;
  });
  held.held[key] = lock;
  return lock;
}

}  // namespace

std::optional<std::string> ReadSmallDocument(const std::string& path, platform::Logger& info) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, and fstat on the open descriptor checks the
  // very file that is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> data;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::size_t>(st.st_size) > kMaxShownDocument) {
      info.Print("[nfo] numbers: passed over " + Q(path) + ": larger than 1 MiB");
    } else {
      std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
      std::size_t got = 0;
      while (got < bytes.size()) {
        // Reads until the size taken from fstat or until end of file; the resize keeps only what
        // was read if the file shrank.
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      bytes.resize(got);
      data = std::move(bytes);
    }
  }
  ::close(fd);
  return data;
}

std::optional<ShownEpisode> ReadEpisodeDocument(const std::string& path, platform::Logger& info) {
  auto read = ReadDocument(path, info);
  if (!read) return std::nullopt;
  // Only the numbers are returned; what the document gives its show is dropped.
  return std::move(read->numbers);
}

std::string DocumentKey(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  // Example: "./a/x.nfo" run from "/m" gives "/m/a/x.nfo"; links are not resolved. When absolute
  // fails, the path is cleaned as given.
  return platform::fs::Clean(ec ? path : absolute.string());
}

ShowNumberingEffects SystemShowNumberingEffects() {
  ShowNumberingEffects effects;
  effects.read_show = ReadShow;
  // Shared by every lock_shows call of these effects, so all calls see the same held folders.
  auto held = std::make_shared<HeldFolders>();
  effects.lock_shows = [held](const std::vector<std::string>& prefixes, platform::Logger& info) {
    // By the folders' real paths: the order is the same for every run.
    std::vector<std::pair<std::string, std::size_t>> order;
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      std::error_code ec;
      // When canonical fails, for example for a missing folder, DocumentKey's spelling is used in
      // the sort instead.
      auto real = std::filesystem::canonical(prefixes[i].empty() ? "." : prefixes[i], ec);
      order.emplace_back(ec ? DocumentKey(prefixes[i]) : real.string(), i);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::shared_ptr<void>> locks(prefixes.size());
    // Locks are taken in sorted order but stored at their original index, so the result lines up
    // with "prefixes".
    for (const auto& [real, i] : order) locks[i] = LockShow(*held, prefixes[i], info);
    return locks;
  };
  return effects;
}

}  // namespace application

/*
 * Keeps a process-wide, mutex-guarded registry of folders remembered as listed, keyed by cleaned
 * path. FolderReach::Of looks a folder up there, reopens it from its root one name at a time
 * through OpenBelow without following links, and checks that device and inode still match before
 * holding the descriptor. Entries are then named through /proc/self/fd/<fd> when /proc resolves to
 * the held folder, and Spelled turns such names in messages back into the caller's spelling. A
 * folder that was never remembered gives a reach with descriptor -1 that passes paths through
 * unchanged.
 */
#include "platform/listed_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/fs.hpp"
#include "platform/io.hpp"

namespace platform::fs {
namespace {

constexpr char kReplaced[] = "replaced since it was listed";

struct Registry {
  std::mutex mutex;
  std::map<std::string, ListedFolder> folders;  // by cleaned path
};

Registry& Listed() {
  static Registry registry;
  return registry;
}

std::string Key(const std::string& dir) { return Clean(dir.empty() ? "." : dir); }

// True when an entry of a folder held open can be named through
// /proc/self/fd, which stays with the folder opened whatever is done to its
// name meanwhile. Without /proc the folder is named by its path, checked just
// before.
bool ProcNamesHeldFolders(int fd, const struct stat& held) {
  // Worked out once, on the first call, from that call's descriptor and status; every later call
  // reuses the answer.
  static const bool works = [&] {
    struct stat st;
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return ::stat(proc.c_str(), &st) == 0 && st.st_dev == held.st_dev && st.st_ino == held.st_ino;
  }();
  return works;
}

}  // namespace

Result<int> OpenBelow(const std::string& root, const std::vector<std::string>& names, int last_flags) {
  // With no names the root is itself the last folder, so it takes last_flags; otherwise it is only
  // walked through.
  int last = names.empty() ? last_flags : O_PATH;
  int fd = ::open(root.c_str(), last | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(io::ErrnoText(errno));
  for (std::size_t i = 0; i < names.size(); ++i) {
    int flags = (i + 1 == names.size() ? last_flags : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(fd, names[i].c_str(), flags);
    // Saved before close, which may change errno.
    int err = errno;
    ::close(fd);
    // ELOOP comes from O_NOFOLLOW meeting a link and ENOTDIR from a non-folder: either way the
    // listed folder was swapped.
    if (next < 0) return Fail(err == ELOOP || err == ENOTDIR ? std::string(kReplaced) : io::ErrnoText(err));
    fd = next;
  }
  return fd;
}

void RememberListed(const std::string& path, ListedFolder folder) {
  Registry& registry = Listed();
  std::lock_guard lock(registry.mutex);
  registry.folders.insert_or_assign(Key(path), std::move(folder));
}

Result<FolderReach> FolderReach::Of(const std::string& dir) {
  ListedFolder folder;
  {
    Registry& registry = Listed();
    std::lock_guard lock(registry.mutex);
    auto it = registry.folders.find(Key(dir));
    // Descriptor -1 and an empty held path make Through and Spelled return their input untouched.
    if (it == registry.folders.end()) return FolderReach(-1, dir, "");
    folder = it->second;
  }
  auto fd = OpenBelow(folder.root, folder.names, O_PATH);
  if (!fd) return std::unexpected(fd.error());
  struct stat st;
  if (::fstat(*fd, &st) != 0 || st.st_dev != folder.device || st.st_ino != folder.inode) {
    ::close(*fd);
    return Fail(kReplaced);
  }
  std::string spelled = dir;
  while (spelled.size() > 1 && spelled.ends_with('/')) spelled.pop_back();
  if (!ProcNamesHeldFolders(*fd, st)) return FolderReach(*fd, spelled, "");
  return FolderReach(*fd, spelled, "/proc/self/fd/" + std::to_string(*fd));
}

FolderReach::FolderReach(FolderReach&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), dir_(std::move(other.dir_)), held_(std::move(other.held_)) {}

FolderReach::~FolderReach() {
  if (fd_ >= 0) ::close(fd_);
}

std::string FolderReach::Through(const std::string& path) const {
  if (held_.empty()) return path;
  // Only the last component is kept: held "/proc/self/fd/7" and path "a/b/x.txt" give
  // "/proc/self/fd/7/x.txt".
  return held_ + "/" + path.substr(path.rfind('/') + 1);
}

std::string FolderReach::Spelled(std::string text) const {
  if (held_.empty()) return text;
  std::string held = held_ + "/";
  std::string spelled = dir_ == "/" ? dir_ : dir_ + "/";
  // The search resumes past the inserted text, so a replacement that itself contains the held
  // prefix is not matched again.
  for (auto at = text.find(held); at != std::string::npos; at = text.find(held, at + spelled.size())) {
    text.replace(at, held.size(), spelled);
  }
  return text;
}

}  // namespace platform::fs

#include "platform/fs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "platform/interrupt.hpp"
#include "platform/io.hpp"
#include "platform/listed_folders.hpp"

namespace platform::fs {
namespace {

std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Runs `write` with a path to `path` that reaches it through its folder as
// FolderReach gives it (a folder found by listing is the one listed, never
// what a link put at its name leads to), its errors worded with `path`.
Status InItsFolder(const char* op, const std::string& path,
                   const std::function<Status(const std::string& at)>& write) {
  auto reach = FolderReach::Of(DirOf(path));
  if (!reach) return Fail(std::string(op) + " " + path + ": " + reach.error().message);
  auto written = write(reach->Through(path));
  if (!written) return Fail(reach->Spelled(written.error().message));
  return written;
}

// The file a write to `path` should replace, and what lstat found there
// (`err` 0, or its errno): symbolic links are followed so the link itself
// survives the rename. The last lstat is the existence check too, so a path
// that is no link costs one call.
struct Target {
  std::string path;
  struct stat st {};
  int err = 0;
};

Target ResolveTarget(const std::string& path) {
  Target t{path};
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(t.path.c_str(), &t.st) != 0) {
      t.err = errno;
      return t;
    }
    if (!S_ISLNK(t.st.st_mode)) return t;
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(t.path.c_str(), buf.data(), PATH_MAX);
    if (n < 0) return t;
    std::string link(buf.data(), static_cast<std::size_t>(n));
    t.path = (!link.empty() && link[0] == '/') ? link : DirOf(t.path) + "/" + link;
  }
  // Too many hops: the last name is looked at as it is.
  t.err = ::lstat(t.path.c_str(), &t.st) == 0 ? 0 : errno;
  return t;
}

// True when the regular file at `path` already holds exactly `data`.
bool HoldsExactly(const std::string& path, const struct stat& st, std::string_view data) {
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != data.size()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One byte more than expected is asked for: a file that gives exactly the
  // expected count in one read has ended, which spares the read that would
  // only find the end.
  std::string current(data.size() + 1, '\0');
  ssize_t first;
  do {
    first = ::read(fd, current.data(), current.size());
  } while (first < 0 && errno == EINTR);
  std::size_t got = first < 0 ? 0 : static_cast<std::size_t>(first);
  if (first > 0 && got < data.size()) got += io::ReadFull(fd, std::span<char>(current).subspan(got));
  ::close(fd);
  current.resize(got);
  return first >= 0 && current == data;
}

Error PathError(const char* op, const std::string& path, int err) {
  return MakeError(std::string(op) + " " + path + ": " + io::ErrnoText(err));
}

// Creates a new temporary file in `dir` for a write to `path` and names it
// in `tmp`. A short name, so a target name near the file-system limit does
// not make the temporary name too long. The caller holds back interrupts.
Result<int> OpenTemporary(const std::string& dir, const std::string& path, std::string& tmp) {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex rng_mutex;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    {
      std::lock_guard lock(rng_mutex);
      std::snprintf(name, sizeof name, "/.vantile-%012llx.tmp",
                    static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    }
    tmp = dir + name;
    int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return std::unexpected(PathError("write", path, errno));
  }
  return std::unexpected(PathError("write", path, EEXIST));
}

// Gives the finished temporary file `tmp` the name `path` only while that
// name is free, so whatever appeared there meanwhile (a file, a link, a
// pipe) is kept. Where the file system cannot rename without replacing, a
// hard link does the same. The temporary name is gone either way.
Status MoveIntoFreeName(const std::string& tmp, const std::string& path) {
  int err = 0;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if (err == EINVAL || err == ENOSYS) err = ::link(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(tmp.c_str());
  }
  if (err != 0) return std::unexpected(PathError("create", path, err));
  return {};
}

// Fills a new temporary file beside `path` with `fill` and moves it to the
// free name `path`; nothing is left behind on failure.
Status CreateThroughTemporary(const std::string& path, const std::function<int(int fd)>& fill) {
  InterruptsHeld held;
  std::string tmp;
  auto opened = OpenTemporary(DirOf(path), path, tmp);
  if (!opened) return std::unexpected(opened.error());
  int fd = *opened;
  int err = fill(fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(PathError("write", path, err));
  }
  return MoveIntoFreeName(tmp, path);
}

// Only a regular file is ever replaced, and a file is only created where
// the path itself names nothing: a link into a missing place, or to a
// device or pipe, may point anywhere the writer can write.
Status Refusal(const std::string& path, const Target& resolved) {
  const struct stat& existing = resolved.st;
  bool exists = resolved.err == 0;
  int statErr = resolved.err;
  if (!exists && resolved.path != path) {
    return Fail(
        "write " + path + ": " +
        (statErr == ENOENT ? std::string("symbolic link to a missing file") : io::ErrnoText(statErr)));
  }
  if (exists && S_ISDIR(existing.st_mode)) return Fail("write " + path + ": " + io::ErrnoText(EISDIR));
  if (exists && S_ISLNK(existing.st_mode)) return Fail("write " + path + ": " + io::ErrnoText(ELOOP));
  if (exists && !S_ISREG(existing.st_mode)) return Fail("write " + path + ": not a regular file");
  return {};
}

}  // namespace

Status CheckWritable(const std::string& path) {
  Target resolved = ResolveTarget(path);
  if (auto refused = Refusal(path, resolved); !refused) return refused;
  if (::access(DirOf(resolved.path).c_str(), W_OK) != 0)
    return std::unexpected(PathError("write", path, errno));
  return {};
}

Status CheckCreate(const std::string& path) {
  if (EntryExists(path)) return std::unexpected(PathError("create", path, EEXIST));
  if (auto beside = TemporaryFile::CheckBeside(path); !beside) return beside;
  // The temporary name is short; the rename to the long one is what fails.
  auto slash = path.rfind('/');
  std::size_t name = slash == std::string::npos ? path.size() : path.size() - slash - 1;
  if (name > NameMax(DirOf(path))) return std::unexpected(PathError("create", path, ENAMETOOLONG));
  return {};
}

namespace {

// WriteFileAtomic at `path`, its folder reached already.
Status ReplaceFile(const std::string& path, std::string_view data) {
  Target resolved = ResolveTarget(path);
  const std::string& target = resolved.path;
  std::string dir = DirOf(target);

  if (auto refused = Refusal(path, resolved); !refused) return refused;
  const struct stat& existing = resolved.st;
  bool exists = resolved.err == 0;
  // Re-running over a library mostly produces the documents that are already
  // there. Replacing a file by rename makes ext4 flush the new data at once,
  // which costs milliseconds per file, so an identical file is left alone.
  if (exists && HoldsExactly(target, existing, data)) return {};

  InterruptsHeld held;
  std::string tmp;
  auto opened = OpenTemporary(dir, path, tmp);
  if (!opened) return std::unexpected(opened.error());
  int fd = *opened;

  auto fail = [&](const char* op, int err) -> Status {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(PathError(op, path, err));
  };

  if (int err = io::WriteFull(fd, data); err != 0) return fail("write", err);
  if (exists) {
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail("chmod", errno);
    // Keeping the owner only works with the right privileges; a file we may
    // replace but not chown simply becomes ours, as with any editor.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    }
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(PathError("write", path, err));
  }
  // Where nothing was, the name is taken only while it is still free: one
  // call where a check and a rename take two, and nothing that appears
  // meanwhile can be replaced. When it fails (an entry appeared, a file
  // system without RENAME_NOREPLACE, any other error) the check and rename
  // below decide, and word the failure, as they do for a replaced file.
  if (!exists && ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  // The target may have been swapped for something else while the document
  // was written; the rename would then replace that entry.
  struct stat now;
  if (::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
    ::unlink(tmp.c_str());
    return Fail("write " + path + ": not a regular file");
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(PathError("rename", path, err));
  }
  return {};
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view data) {
  return InItsFolder("write", path, [&](const std::string& at) { return ReplaceFile(at, data); });
}

Status CreateFileAtomic(const std::string& path, std::string_view data) {
  return InItsFolder("create", path, [&](const std::string& at) -> Status {
    if (EntryExists(at)) return std::unexpected(PathError("create", at, EEXIST));
    return CreateThroughTemporary(at, [&](int fd) { return io::WriteFull(fd, data); });
  });
}

Result<int> CreateSyncedFile(const std::string& path, std::string_view data) {
  int fd = -1;
  auto created = InItsFolder("create", path, [&](const std::string& at) -> Status {
    if (EntryExists(at)) return std::unexpected(PathError("create", at, EEXIST));
    InterruptsHeld held;
    std::string tmp;
    auto opened = OpenTemporary(DirOf(at), at, tmp);
    if (!opened) return std::unexpected(opened.error());
    int err = io::WriteFull(*opened, data);
    if (err == 0 && ::fdatasync(*opened) != 0) err = errno;
    if (err != 0) {
      ::close(*opened);
      ::unlink(tmp.c_str());
      return std::unexpected(PathError("write", at, err));
    }
    if (auto moved = MoveIntoFreeName(tmp, at); !moved) {
      ::close(*opened);
      return moved;
    }
    fd = *opened;
    return {};
  });
  if (!created) return std::unexpected(created.error());
  return fd;
}

namespace {

// CreateLinkOrCopy at `path`, its folder reached already.
Status LinkOrCopy(int fd, const std::string& path, std::uint64_t max_bytes) {
  if (EntryExists(path)) return std::unexpected(PathError("create", path, EEXIST));
  // The open file is linked through its /proc name, so the file linked is
  // the one that was opened and checked, whatever its name points at now.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  if (errno == EEXIST) return std::unexpected(PathError("create", path, EEXIST));
  // Another file system, one without hard links, a file of another owner
  // under protected_hardlinks, or no /proc: a copy of the bytes instead.
  bool too_large = false;
  auto copied = CreateThroughTemporary(path, [&](int out) {
    std::vector<char> buf(1 << 16);
    std::uint64_t total = 0;
    off_t offset = 0;
    for (;;) {
      ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      offset += n;
      total += static_cast<std::uint64_t>(n);
      if (total > max_bytes) {
        too_large = true;
        return EFBIG;
      }
      if (int err = io::WriteFull(out, std::string_view(buf.data(), static_cast<std::size_t>(n))); err != 0)
        return err;
    }
  });
  if (too_large) return Fail("copy to " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
  return copied;
}

}  // namespace

Status CreateLinkOrCopy(int fd, const std::string& path, std::uint64_t max_bytes) {
  return InItsFolder("create", path, [&](const std::string& at) { return LinkOrCopy(fd, at, max_bytes); });
}

Result<TemporaryFile> TemporaryFile::Beside(const std::string& path) {
  auto reach = FolderReach::Of(DirOf(path));
  if (!reach) return Fail("write " + path + ": " + reach.error().message);
  std::string at = reach->Through(path);
  std::string held;
  auto opened = OpenTemporary(DirOf(at), at, held);
  if (!opened) return Fail(reach->Spelled(opened.error().message));
  // Named by its folder's path from now on: the held folder is let go.
  std::string tmp = DirOf(path) + held.substr(held.rfind('/'));
  RemoveWhenInterrupted(tmp);
  return TemporaryFile(*opened, std::move(tmp), path);
}

Status TemporaryFile::CheckBeside(const std::string& path) {
  if (::access(DirOf(path).c_str(), W_OK) != 0) return std::unexpected(PathError("write", path, errno));
  return {};
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temporary_(std::exchange(other.temporary_, "")),
      destination_(std::move(other.destination_)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    Remove();
    fd_ = std::exchange(other.fd_, -1);
    temporary_ = std::exchange(other.temporary_, "");
    destination_ = std::move(other.destination_);
  }
  return *this;
}

TemporaryFile::~TemporaryFile() { Remove(); }

void TemporaryFile::Remove() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (temporary_.empty()) return;
  std::string tmp = std::exchange(temporary_, "");
  ::unlink(tmp.c_str());
  ForgetWhenInterrupted(tmp);
}

Status TemporaryFile::Write(std::string_view data) {
  if (fd_ < 0) return std::unexpected(PathError("write", destination_, EBADF));
  if (int err = io::WriteFull(fd_, data); err != 0)
    return std::unexpected(PathError("write", destination_, err));
  return {};
}

Status TemporaryFile::Close() {
  if (fd_ < 0) return {};
  if (::close(std::exchange(fd_, -1)) != 0) {
    int err = errno;
    Remove();
    return std::unexpected(PathError("write", destination_, err));
  }
  return {};
}

Status TemporaryFile::Commit(const std::string& path) {
  if (temporary_.empty()) return std::unexpected(PathError("create", path, EBADF));
  if (auto closed = Close(); !closed) return closed;
  InterruptsHeld held;
  std::string tmp = std::exchange(temporary_, "");
  ForgetWhenInterrupted(tmp);
  // Into the folder the file was made in, which a folder found by listing
  // still has to be.
  auto reach = FolderReach::Of(DirOf(path));
  if (!reach) {
    ::unlink(tmp.c_str());
    return Fail("create " + path + ": " + reach.error().message);
  }
  auto moved = MoveIntoFreeName(reach->Through(tmp), reach->Through(path));
  if (!moved) return Fail(reach->Spelled(moved.error().message));
  return moved;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::size_t NameMax(const std::string& dir) {
  long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : NAME_MAX;
}

Status MkdirAll(const std::string& path, unsigned mode) {
  if (path.empty()) return Fail("mkdir : " + io::ErrnoText(ENOENT));
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = DirOf(path);
  if (parent != path && parent != "." && parent != "/") {
    auto r = MkdirAll(parent, mode);
    if (!r) return r;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
    return std::unexpected(PathError("mkdir", path, errno));
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(PathError("mkdir", path, ENOTDIR));
  return {};
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

}  // namespace platform::fs

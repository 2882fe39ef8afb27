#include "platform/fs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/interrupt.hpp"
#include "platform/io.hpp"

namespace platform::fs {
namespace {

std::string DirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

Status WriteFileAtomic(const std::string& path, std::string_view data) {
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

  // A short temporary name, so a target name near the file-system limit
  // does not make the temporary name too long.
  static std::mt19937_64 rng{std::random_device{}()};
  InterruptsHeld held;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "/.vantile-%012llx.tmp",
                  static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    tmp = dir + name;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return std::unexpected(PathError("write", path, errno));
  }
  if (fd < 0) return std::unexpected(PathError("write", path, EEXIST));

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

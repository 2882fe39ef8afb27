/*
 * Checks that a cache directory is a directory owned by the effective user that neither group nor
 * others may write. The path overload opens the directory and hands the descriptor to the fd
 * overload, so every check is made on the object actually opened.
 */
#include "platform/cache/private_directory.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io.hpp"

namespace platform::cache {

Status CheckPrivateDirectory(int fd, const std::string& dir) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(fmt::format("cache directory {}: {}", dir, io::ErrnoText(errno)));
  if (!S_ISDIR(st.st_mode)) return Fail(fmt::format("cache directory {}: not a directory", dir));
  uid_t me = ::geteuid();
  if (st.st_uid != me) {
    return Fail(fmt::format("refusing cache directory {}: owned by uid {}, not by this user (uid {})", dir,
                            st.st_uid, me));
  }
  // Only write bits are refused: mode 0755 passes and 0775 fails.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Fail(fmt::format("refusing cache directory {}: writable by group or others (mode {:04o})", dir,
                            st.st_mode & 07777));
  }
  return {};
}

Status CheckPrivateDirectory(const std::string& dir) {
  int fd;
  // The open is retried when interrupted; O_DIRECTORY makes a path to a non-directory fail at this
  // point.
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(fmt::format("cache directory {}: {}", dir, io::ErrnoText(errno)));
  // The descriptor is closed whatever the check found.
  Status status = CheckPrivateDirectory(fd, dir);
  ::close(fd);
  return status;
}

}  // namespace platform::cache

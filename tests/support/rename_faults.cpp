// Loaded into the binary under test with LD_PRELOAD. renameat2(2) answers
// as a file system without RENAME_NOREPLACE does when VANTILE_TEST_RENAMEAT2
// is "einval", or the process is killed outright just before the Nth move
// of a library file when it is "kill:N" (a temporary file taking its name
// is not a move), or sent SIGINT just before it when it is "int:N". When
// VANTILE_TEST_LISTINGS names a file, every folder listing begun
// (opendir, fdopendir) adds a line to it. When VANTILE_TEST_NO_SYNC is set,
// fsync and fdatasync return at once: tests of what a run leaves, not of
// the disk, need not wait for it. When VANTILE_TEST_APPEAR_AT_RENAME is "fifo", "link" (to
// the missing "elsewhere.nfo") or "file", that entry takes the place of
// whatever is at the name the first temporary file is about to take by
// renameat2, as another program might make it while the file was written.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool IsTemporary(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  std::size_t n = std::strlen(base);
  return std::strncmp(base, ".vantile-", 9) == 0 && n > 4 && std::strcmp(base + n - 4, ".tmp") == 0;
}

void Appear(const char* from, const char* to) {
  static bool appeared = false;
  const char* kind = std::getenv("VANTILE_TEST_APPEAR_AT_RENAME");
  if (kind == nullptr || appeared || !IsTemporary(from)) return;
  appeared = true;
  int saved_errno = errno;
  ::unlink(to);
  if (std::strcmp(kind, "fifo") == 0) ::mkfifo(to, 0644);
  if (std::strcmp(kind, "link") == 0) ::symlink("elsewhere.nfo", to);
  if (std::strcmp(kind, "file") == 0) {
    int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      (void)::write(fd, "appeared\n", 9);
      ::close(fd);
    }
  }
  errno = saved_errno;
}

}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned int);
  static auto real = reinterpret_cast<RenameAt2Fn>(::dlsym(RTLD_NEXT, "renameat2"));
  static int moves = 0;
  Appear(from, to);
  const char* fault = std::getenv("VANTILE_TEST_RENAMEAT2");
  if (fault != nullptr && std::strcmp(fault, "einval") == 0) {
    errno = EINVAL;
    return -1;
  }
  bool kill = fault != nullptr && std::strncmp(fault, "kill:", 5) == 0;
  bool interrupt = fault != nullptr && std::strncmp(fault, "int:", 4) == 0;
  if ((kill || interrupt) && !IsTemporary(from) && ++moves == std::atoi(fault + (kill ? 5 : 4))) {
    ::kill(::getpid(), kill ? SIGKILL : SIGINT);
  }
  return real(from_dir, from, to_dir, to, flags);
}

namespace {

void NoteListing() {
  const char* path = std::getenv("VANTILE_TEST_LISTINGS");
  if (path == nullptr) return;
  int saved_errno = errno;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)::write(fd, "listed\n", 7);
    ::close(fd);
  }
  errno = saved_errno;
}

}  // namespace

extern "C" DIR* opendir(const char* name) {
  using OpenDirFn = DIR* (*)(const char*);
  static auto real = reinterpret_cast<OpenDirFn>(::dlsym(RTLD_NEXT, "opendir"));
  NoteListing();
  return real(name);
}

extern "C" DIR* fdopendir(int fd) {
  using FdOpenDirFn = DIR* (*)(int);
  static auto real = reinterpret_cast<FdOpenDirFn>(::dlsym(RTLD_NEXT, "fdopendir"));
  NoteListing();
  return real(fd);
}

extern "C" int fsync(int fd) {
  using SyncFn = int (*)(int);
  static auto real = reinterpret_cast<SyncFn>(::dlsym(RTLD_NEXT, "fsync"));
  if (std::getenv("VANTILE_TEST_NO_SYNC") != nullptr) return 0;
  return real(fd);
}

extern "C" int fdatasync(int fd) {
  using SyncFn = int (*)(int);
  static auto real = reinterpret_cast<SyncFn>(::dlsym(RTLD_NEXT, "fdatasync"));
  if (std::getenv("VANTILE_TEST_NO_SYNC") != nullptr) return 0;
  return real(fd);
}

// Loaded into the binary under test with LD_PRELOAD. The first time the
// program opens a file whose name (its last path element) is
// VANTILE_TEST_SWAP_AT (or starts so, for a value ending in "*"), once that
// open is done, the folder
// VANTILE_TEST_SWAP_FOLDER is moved aside to "<folder>.listed" and a
// symbolic link to VANTILE_TEST_SWAP_TO takes its name: what someone who
// may change the tree can do between the walk's listing and a write.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void SwapAfterOpening(const char* path) {
  static bool swapped = false;
  const char* at = std::getenv("VANTILE_TEST_SWAP_AT");
  const char* folder = std::getenv("VANTILE_TEST_SWAP_FOLDER");
  const char* to = std::getenv("VANTILE_TEST_SWAP_TO");
  if (swapped || at == nullptr || folder == nullptr || to == nullptr || path == nullptr) return;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  // "<start>*" names every file whose name starts so (a temporary file's).
  std::size_t at_size = std::strlen(at);
  bool prefix = at_size > 0 && at[at_size - 1] == '*';
  if (prefix ? std::strncmp(name, at, at_size - 1) != 0 : std::strcmp(name, at) != 0) return;
  swapped = true;
  int saved_errno = errno;
  std::string aside = std::string(folder) + ".listed";
  if (::rename(folder, aside.c_str()) != 0 || ::symlink(to, folder) != 0) std::abort();
  errno = saved_errno;
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  using OpenFn = int (*)(const char*, int, ...);
  static auto real = reinterpret_cast<OpenFn>(::dlsym(RTLD_NEXT, "open"));
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  int fd = real(path, flags, mode);
  if (fd >= 0) SwapAfterOpening(path);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  using OpenFn = int (*)(const char*, int, ...);
  static auto real = reinterpret_cast<OpenFn>(::dlsym(RTLD_NEXT, "open64"));
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeOf(flags, args);
  va_end(args);
  int fd = real(path, flags, mode);
  if (fd >= 0) SwapAfterOpening(path);
  return fd;
}

// Loaded into the binary under test with LD_PRELOAD. When the program renames
// one of its temporary files into place (a document's ".vantile-*", or a
// cache entry's "<key>.tmp-*"), it first sends itself the signal numbered in
// VANTILE_TEST_SIGNAL_AT_RENAME, so that the signal arrives at a known moment
// while the temporary file exists (new images: renameat2, at the end).
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using RenameFn = int (*)(const char*, const char*);
  static auto real = reinterpret_cast<RenameFn>(::dlsym(RTLD_NEXT, "rename"));
  const char* slash = std::strrchr(from, '/');
  const char* base = slash != nullptr ? slash + 1 : from;
  const char* sig = std::getenv("VANTILE_TEST_SIGNAL_AT_RENAME");
  if (sig != nullptr && std::strncmp(base, ".vantile-", 9) == 0) ::kill(::getpid(), std::atoi(sig));
  return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  using RenameAtFn = int (*)(int, const char*, int, const char*);
  static auto real = reinterpret_cast<RenameAtFn>(::dlsym(RTLD_NEXT, "renameat"));
  const char* sig = std::getenv("VANTILE_TEST_SIGNAL_AT_RENAME");
  if (sig != nullptr && std::strstr(from, ".tmp-") != nullptr) ::kill(::getpid(), std::atoi(sig));
  return real(from_dir, from, to_dir, to);
}

// New files (images) take their free name with renameat2(RENAME_NOREPLACE).
extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned);
  static auto real = reinterpret_cast<RenameAt2Fn>(::dlsym(RTLD_NEXT, "renameat2"));
  const char* slash = std::strrchr(from, '/');
  const char* base = slash != nullptr ? slash + 1 : from;
  const char* sig = std::getenv("VANTILE_TEST_SIGNAL_AT_RENAME");
  if (sig != nullptr && std::strncmp(base, ".vantile-", 9) == 0) ::kill(::getpid(), std::atoi(sig));
  return real(from_dir, from, to_dir, to, flags);
}

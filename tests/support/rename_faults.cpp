// Loaded into the binary under test with LD_PRELOAD: renameat2(2) as a file
// system without RENAME_NOREPLACE answers it when VANTILE_TEST_RENAMEAT2 is
// "einval", or the process killed outright just before the Nth call when it
// is "kill:N".
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned int);
  static auto real = reinterpret_cast<RenameAt2Fn>(::dlsym(RTLD_NEXT, "renameat2"));
  static int calls = 0;
  const char* fault = std::getenv("VANTILE_TEST_RENAMEAT2");
  ++calls;
  if (fault != nullptr && std::strcmp(fault, "einval") == 0) {
    errno = EINVAL;
    return -1;
  }
  if (fault != nullptr && std::strncmp(fault, "kill:", 5) == 0 && calls == std::atoi(fault + 5)) {
    ::kill(::getpid(), SIGKILL);
  }
  return real(from_dir, from, to_dir, to, flags);
}

// Loaded into the binary under test with LD_PRELOAD. A name lookup of
// "slow.test" takes a minute, as with a resolver that does not answer, and
// then finds 127.0.0.1. Just before it waits it creates the file named in
// VANTILE_TEST_LOOKUP_STARTED, so that a test knows the lookup is under way.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using LookupFn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static auto real = reinterpret_cast<LookupFn>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node == nullptr || std::strcmp(node, "slow.test") != 0) return real(node, service, hints, res);
  if (const char* started = std::getenv("VANTILE_TEST_LOOKUP_STARTED")) {
    int fd = ::open(started, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) ::close(fd);
  }
  ::sleep(60);
  return real("127.0.0.1", service, hints, res);
}

#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  std::string out;       // standard output
  std::string err;       // standard error
};

struct RunOptions {
  std::string cwd;                         // "" = the test's own
  std::map<std::string, std::string> env;  // set (added to a clean base environment)
  std::vector<std::string> unset_env;      // removed from the base
  std::string stdin_data;                  // fed to standard input
};

// Runs `argv[0]` with `argv`; the base environment holds PATH, and HOME and
// XDG_CACHE_HOME pointing at a cache inside `cwd` when cwd is given.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs the built vantile binary with `args`.
RunResult RunVantile(const std::vector<std::string>& args, const RunOptions& options = {});

// True when this test, and so the binary it runs, is built with the address
// sanitizer, which reserves terabytes of address space and cannot run under
// valgrind or an address-space limit.
inline bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Drops the "YYYY/MM/DD HH:MM:SS " header of every line, after checking its
// shape, so log output can be compared exactly.
std::string StripLogTimes(const std::string& text);

}  // namespace testing_support

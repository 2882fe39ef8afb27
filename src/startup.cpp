/*
 * Program entry point. It ignores two signals, chooses a cache directory, declares and parses the
 * command-line flags, and prepares logging and the cache directory. It then installs the fetch
 * stack and writes .nfo files for the remaining arguments. The order matters: flags are registered
 * before ParseOrExit, the common flags are handled after parsing, and the cache directory exists
 * before InstallFetchStack uses it.
 */
#include "startup.hpp"

#include <csignal>
#include <cstdlib>

#include "application/core/flags.hpp"
#include "fetch_stack.hpp"
#include "platform/context.hpp"
#include "application/core/legal_notices.hpp"
#include "platform/flags/flag_set.hpp"
#include "platform/fs.hpp"
#include "platform/log.hpp"
#include "write_command.hpp"

namespace vantile {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one are treated alike.
  return v ? v : "";
}

}  // namespace

std::string DefaultCacheDirectory() {
  // With XDG_CACHE_HOME unset and HOME=/home/u, the result is /home/u/.cache/corvandel. With
  // neither set, it falls back to TMPDIR, else /tmp, and an error is logged.
  std::string base = Env("XDG_CACHE_HOME");
  if (base.empty()) {
    std::string home = Env("HOME");
    if (!home.empty()) base = home + "/.cache";
  }
  if (base.empty()) {
    platform::ErrorLog().Print("[cache] neither $XDG_CACHE_HOME nor $HOME are defined");
    base = Env("TMPDIR");
    if (base.empty()) base = "/tmp";
  }
  return platform::fs::Clean(base + "/corvandel");
}

int run(int argc, char** argv) {
  // A write past a file-size limit should be an error for that one file,
  // not a signal that ends the run; likewise a peer that closes a socket.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  // The directory is computed before the flags exist so it can be the -cache default. The
  // missing-variables message therefore prints even when -cache is given.
  std::string defaultCache = DefaultCacheDirectory();

  // argc can be 0, in which case argv[0] is absent and a fixed program name is used.
  platform::flags::InitCommandLine(argc > 0 ? argv[0] : "vantile");
  platform::flags::FlagSet& flagSet = platform::flags::CommandLine();
  std::string cacheDir;
  bool replace = false;
  bool quiet = false;
  flagSet.String(&cacheDir, "cache", defaultCache, "Directory to cache http requests");
  flagSet.Bool(&replace, "replace", false, "Replace existing .nfo files");
  flagSet.Bool(&quiet, "quiet", false, "Quieten non-critical output.");

  auto notices = application::core::EmbeddedTree().Sub("legal-notices");
  if (!notices) {
    platform::ErrorLog().Print(notices.error().message);
    return 1;
  }

  application::core::Flags common;
  common.Version = "1.0.0";
  common.LegalNotices = *notices;
  if (auto r = common.Set(flagSet); !r) {
    platform::ErrorLog().Print(r.error().message);
    return 1;
  }

  // This skips the program name. With argc 0 the range is empty.
  flagSet.ParseOrExit(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

  if (auto r = common.Handle(flagSet); !r) {
    platform::ErrorLog().Print(r.error().message);
    return 1;
  }

  platform::StreamLogger stdoutLog(stdout, "vantile: ");
  platform::DiscardLogger discard;
  // -quiet silences only the info logger; failures still go to ErrorLog.
  platform::Logger& info = quiet ? static_cast<platform::Logger&>(discard) : stdoutLog;

  if (auto r = platform::fs::MkdirAll(cacheDir, 0700); !r) {
    platform::ErrorLog().Print("[cache] " + r.error().message);
    return 1;
  }

  InstallFetchStack(cacheDir, info);

  // Failures for individual arguments are only logged, so the exit status stays 0 once setup
  // succeeds.
  writeCommand(platform::Context::Background(), flagSet.Args(), replace, info);
  return 0;
}

}  // namespace vantile

#pragma once

#include <string>

namespace application {

// The whole program: flags, configuration, loggers, cache directory, HTTP
// client, then the write command. Returns the exit status (0, or 1 after a
// fatal start-up failure); a command line the flag parser rejects ends the
// process with status 2 from inside.
int Run(int argc, char** argv);

// The default cache directory: the per-user cache directory (XDG_CACHE_HOME,
// else HOME/.cache) joined with "corvandel". When neither is set, the
// message goes to the error logger and TMPDIR (else /tmp) is the base.
std::string DefaultCacheDirectory();

}  // namespace application

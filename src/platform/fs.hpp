#pragma once

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::fs {

// Replaces the file at `path` with `data` in one step: the bytes go to a
// temporary file beside the target, which is then renamed over it, so the
// target is either the old file or the whole new one, never a mix. An
// existing file keeps its permission bits (and, where allowed, its owner); a
// new file gets 0644 as reduced by the umask. Where `path` is a symbolic
// link, the file it points to is replaced and the link stays. A file that
// already holds exactly `data` is left untouched. On failure no
// temporary file is left behind. Errors read "<op> <path>: <reason>".
Status WriteFileAtomic(const std::string& path, std::string_view data);

// Creates `path` and any missing parents with `mode` (as reduced by the
// umask); an existing directory is fine. Errors name the path and reason.
Status MkdirAll(const std::string& path, unsigned mode);

// Lexical clean-up of a slash-separated path: no doubled or trailing "/",
// "." elements dropped, ".." resolved where possible.
std::string Clean(std::string_view path);

}  // namespace platform::fs

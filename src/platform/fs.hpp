#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::fs {

// Replaces the file at `path` with `data` in one step: the bytes go to a
// temporary file beside the target, which is then renamed over it, so the
// target is either the old file or the whole new one, never a mix. An
// existing file keeps its permission bits (and, where allowed, its owner); a
// new file gets 0644 as reduced by the umask. Where `path` is a symbolic
// link to a regular file, that file is replaced and the link stays; a link
// to nothing, a directory, a device or a pipe (at `path` or at the end of
// its links) is an error and nothing is created or replaced. A file that
// already holds exactly `data` is left untouched. No temporary file is left
// behind, on failure nor when the process is asked to end meanwhile:
// SIGHUP, SIGINT and SIGTERM are held back while one exists. Errors read
// "<op> <path>: <reason>".
Status WriteFileAtomic(const std::string& path, std::string_view data);

// The error WriteFileAtomic would give at `path` before writing anything
// (a link to nothing, a directory, a device or pipe), or for a folder that
// does not take a new file (access(2)); changes nothing.
Status CheckWritable(const std::string& path);

// True when `path` names any directory entry at all, a link to nothing
// included (the link itself is not followed).
bool EntryExists(const std::string& path);

// The longest file name, in bytes, that the file system holding the
// directory `dir` accepts.
std::size_t NameMax(const std::string& dir);

// Creates `path` and any missing parents with `mode` (as reduced by the
// umask); an existing directory is fine. Errors name the path and reason.
Status MkdirAll(const std::string& path, unsigned mode);

// Lexical clean-up of a slash-separated path: no doubled or trailing "/",
// "." elements dropped, ".." resolved where possible.
std::string Clean(std::string_view path);

}  // namespace platform::fs

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// The error CreateFileAtomic would give at `path` before writing anything:
// an entry there ("create <path>: File exists"), a folder that takes no new
// file ("write <path>: <reason>", access(2)), or a name longer than that
// folder takes ("create <path>: File name too long"); changes nothing.
Status CheckCreate(const std::string& path);

// Creates `path`, which must name nothing (not even a link to nothing),
// holding `data`: the bytes go to a temporary file beside it, which then
// takes the name only while it is still free, so `path` is either absent
// or whole and whatever appeared there meanwhile is kept. The new file gets
// 0644 as reduced by the umask. No temporary file is left behind, as with
// WriteFileAtomic. An entry at `path` is an error ("create <path>: File
// exists").
Status CreateFileAtomic(const std::string& path, std::string_view data);

// Creates `path` as CreateFileAtomic does, with `data` flushed to the disk
// before the file takes its name, and gives the new file open for writing
// more after it (the caller closes it). The folder's entry is not flushed.
Result<int> CreateSyncedFile(const std::string& path, std::string_view data);

// Creates `path`, which must name nothing, as a hard link to the open
// regular file `fd` where the file system allows, else as a copy of its
// bytes made as CreateFileAtomic makes a file. A copy that finds more than
// `max_bytes` is an error and leaves nothing.
Status CreateLinkOrCopy(int fd, const std::string& path, std::uint64_t max_bytes);

// A new file filled under a temporary name in the folder of its
// destination, so that it takes its name whole or not at all. Removed when
// it goes unless Commit gave it its name. It may be filled on one thread
// and committed on another; unlike the writes above it does not hold back
// interrupts (its owner decides how long it may live).
class TemporaryFile {
 public:
  // A new empty file beside `path` (its destination), mode 0644 as reduced
  // by the umask. Errors read "write <path>: <reason>".
  static Result<TemporaryFile> Beside(const std::string& path);
  // The error Beside would give for a folder that takes no new file
  // (access(2)); makes nothing.
  static Status CheckBeside(const std::string& path);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Appends `data`. Errors read "write <destination>: <reason>".
  Status Write(std::string_view data);
  // Ends the writing and lets the descriptor go, so that many files
  // waiting for their turn hold none. Errors read "write <destination>:
  // <reason>"; the file is then removed.
  Status Close();
  // Gives the file the name `path` (in the same folder as the destination)
  // while that name is free, as CreateFileAtomic does; the file is gone
  // from its temporary name either way.
  Status Commit(const std::string& path);

 private:
  TemporaryFile(int fd, std::string temporary, std::string destination)
      : fd_(fd), temporary_(std::move(temporary)), destination_(std::move(destination)) {}
  void Remove();

  int fd_ = -1;
  std::string temporary_;
  std::string destination_;
};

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

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::io {

// A sequential byte source. Read fills at most buf.size() bytes and returns
// how many it gave; 0 (for a non-empty buf) means the input has ended.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<std::size_t> Read(std::span<char> buf) = 0;
  // True when the input is known to have ended: the next Read would give 0.
  // Waits at most `patience` for the answer (for a network transfer, the end
  // can follow the last byte by a moment); false when the end has not come
  // by then, or more bytes came instead.
  virtual bool AtEnd(std::chrono::milliseconds /*patience*/) { return false; }
};

// A reader that holds a resource (a file, a network transfer). Close releases
// it early; closing twice is harmless, and the destructor closes too.
class ReadCloser : public virtual Reader {
 public:
  virtual void Close() = 0;
};

enum class Whence { begin, current, end };

// A reader that can also jump around: media tag readers need it.
class ReadSeeker : public virtual Reader {
 public:
  virtual Result<std::int64_t> Seek(std::int64_t offset, Whence whence) = 0;
  virtual Result<std::int64_t> Size() = 0;
  // One read of up to buf.size() bytes at `offset` (fewer may come; 0 at
  // the end). Where a later Read goes on from is left open: by default this
  // seeks and reads, a file reads in place and spares the seek.
  virtual Result<std::size_t> ReadAt(std::int64_t offset, std::span<char> buf);
};

// An open file, read-only. Errors read "open <path>: <reason>" and
// "read <path>: <reason>".
class File final : public ReadCloser, public ReadSeeker {
 public:
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Result<std::size_t> Read(std::span<char> buf) override;
  Result<std::int64_t> Seek(std::int64_t offset, Whence whence) override;
  Result<std::size_t> ReadAt(std::int64_t offset, std::span<char> buf) override;
  // A regular file's size is the one it had when it was opened.
  Result<std::int64_t> Size() override;
  void Close() override;
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  friend Result<std::unique_ptr<File>> Open(const std::string& path);
  friend Result<std::unique_ptr<File>> OpenInput(const std::string& path);
  File(int fd, std::string path, std::int64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}
  int fd_;
  std::string path_;
  std::int64_t size_;  // known for a regular file, -1 otherwise
};

// Opens a file for reading only. A missing file gives ErrorKind::not_found.
Result<std::unique_ptr<File>> Open(const std::string& path);

// Opens a file given as an input to read through, like Open, but refuses a
// character or block device ("read <path>: not a regular file"): /dev/zero
// never ends, and a disk is no document. FIFOs are read as they come.
Result<std::unique_ptr<File>> OpenInput(const std::string& path);

// A reader over bytes held in memory: its own copy (tests, cached bodies),
// or, through View, bytes that outlive it (data built into the program).
class StringReader final : public ReadCloser {
 public:
  explicit StringReader(std::string data) : owned_(std::move(data)), data_(owned_) {}
  // A reader over `data` without a copy; the bytes must outlive the reader.
  static std::unique_ptr<StringReader> View(std::string_view data);
  StringReader(const StringReader&) = delete;
  StringReader& operator=(const StringReader&) = delete;

  Result<std::size_t> Read(std::span<char> buf) override;
  void Close() override { closed_ = true; }
  bool AtEnd(std::chrono::milliseconds) override { return pos_ == data_.size(); }
  bool closed() const { return closed_; }

 private:
  StringReader() = default;
  std::string owned_;
  std::string_view data_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

// Reads everything up to the end of input.
Result<std::string> ReadAll(Reader& reader);

// Reads and drops up to `limit` bytes.
void Discard(Reader& reader, std::size_t limit);

// Reads from the descriptor until `buf` is full, the file ends or a read
// fails, repeating interrupted reads; returns how many bytes came.
std::size_t ReadFull(int fd, std::span<char> buf);

// Writes all of `data` to the descriptor, repeating interrupted writes;
// returns 0, or the errno of the write that failed (EIO for one that wrote
// nothing).
int WriteFull(int fd, std::string_view data);

// The message of an errno value, e.g. "No such file or directory".
std::string ErrnoText(int err);

}  // namespace platform::io

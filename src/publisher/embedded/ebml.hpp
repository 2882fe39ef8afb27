#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/io.hpp"

// Just enough of EBML (the element format under Matroska and WebM) to walk
// element headers and read small payloads, with every read bounded.
namespace publisher::embedded::ebml {

// The size field of an element whose length the writer did not know (all
// value bits set): it runs to the end of its parent.
inline constexpr std::int64_t kUnknownSize = -1;

// The ID and size fields at the start of an element, as decoded from bytes.
struct Header {
  std::uint32_t id = 0;   // with its length marker, as written: 0x1A45DFA3
  int length = 0;         // bytes of the ID and size fields together
  std::int64_t size = 0;  // payload bytes, or kUnknownSize
};

// Decodes the header at the start of `bytes`; nothing when the bytes do not
// start with a valid ID and size field (or end before they do).
std::optional<Header> DecodeHeader(std::string_view bytes);

// An unsigned integer payload (up to eight bytes, big-endian); nothing when
// it is longer.
std::optional<std::uint64_t> DecodeUnsigned(std::string_view payload);

// A string payload: EBML allows zero bytes to pad the end, so the text ends
// at the first one. Other bytes are kept as they are, valid UTF-8 or not.
std::string_view DecodeString(std::string_view payload);

// An element located in the file.
struct Element {
  std::uint32_t id = 0;
  std::int64_t start = 0;  // offset of its ID field
  std::int64_t data = 0;   // offset of its payload
  std::int64_t size = 0;   // payload bytes, or kUnknownSize
  bool known_size() const { return size != kUnknownSize; }
  std::int64_t end() const { return data + size; }
};

// Reads a file for the element walk through a small window, so that walking
// many small elements costs few reads and skipping large ones costs none.
// Every byte taken from the underlying stream counts against a budget; once
// it is spent, reads fail, so a damaged or hostile file never makes the walk
// read much of the file.
class Input {
 public:
  Input(platform::io::ReadSeeker& in, std::int64_t budget) : in_(in), budget_(budget) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Learns the size of the stream; call before anything else.
  platform::Status Start();
  std::int64_t size() const { return size_; }
  std::int64_t bytes_read() const { return bytes_read_; }
  // True once the stream gave an error or the budget ran out: nothing more
  // can be read, so no later element can make up for a missing one.
  bool failed() const { return failed_; }

  // The `n` bytes at `offset`. Fails with the stream's error when reading
  // fails, and with `damaged` when they lie past the end of the stream or the
  // budget does not cover them.
  platform::Result<std::string> Bytes(std::int64_t offset, std::int64_t n);

  // The header of the element at `offset`, whose fields must end by `limit`.
  // The payload is not checked against `limit`: callers decide what an
  // element running past its parent means.
  platform::Result<Element> ElementAt(std::int64_t offset, std::int64_t limit);

 private:
  static constexpr std::int64_t kWindow = 4096;

  platform::Status Fill(std::int64_t offset, char* out, std::int64_t n);

  platform::io::ReadSeeker& in_;
  std::int64_t budget_;
  std::int64_t size_ = 0;
  std::int64_t bytes_read_ = 0;
  std::array<char, kWindow> window_{};
  std::int64_t window_start_ = 0;
  std::int64_t window_len_ = 0;
  bool failed_ = false;
};

// The error of every damaged element: size fields past the end of their
// parent or the file, an element where a different one must be, a budget
// spent.
platform::Error Damaged();

}  // namespace publisher::embedded::ebml

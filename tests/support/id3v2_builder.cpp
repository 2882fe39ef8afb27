/*
 * Builds ID3v2.4 tag bytes, and DSF files around them, for tests. The frame helpers prepend a
 * ten-byte header with a synchsafe size. NestedChapters computes every chapter header's size in
 * one pass, Id3v2Tag adds the tag header, and DsfFile places a tag after a fixed data chunk and
 * points to it.
 */
#include "support/id3v2_builder.hpp"

#include <cstdint>

namespace testing_support {
namespace {

// Seven bits go in each byte, most significant first, so every byte's top bit stays clear: 200
// becomes 0, 0, 1, 72. Bits above the 28th are dropped.
std::string Synchsafe(std::size_t v) {
  return {static_cast<char>(v >> 21 & 0x7F), static_cast<char>(v >> 14 & 0x7F),
          static_cast<char>(v >> 7 & 0x7F), static_cast<char>(v & 0x7F)};
}

std::string LittleEndian64(std::uint64_t v) {
  std::string out;
  // Lowest byte first: 28 gives a byte of 28 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// Element ID "c", then start and end time and offsets, all zero.
const std::string kChapterHead = std::string("c\0", 2) + std::string(16, '\0');

}  // namespace

std::string Id3v2Frame(std::string_view id, std::string_view payload) {
  return std::string(id) + Synchsafe(payload.size()) + std::string(2, '\0') + std::string(payload);
}

std::string Id3v2Text(std::string_view id, std::string_view text) {
  return Id3v2Frame(id, "\x03" + std::string(text));
}

std::string Id3v2Comment(std::string_view text) {
  // The length argument keeps the NUL that ends the empty description, which a plain C string
  // would lose.
  return Id3v2Frame("COMM", std::string("\x03"
                                        "eng\0",
                                        5) +
                                std::string(text));
}

std::string NestedChapters(std::size_t depth, std::string_view inner) {
  // Written outside in, each header knowing the size of all it holds, so
  // that a deep nest costs no more than its bytes.
  std::string out;
  out.reserve(depth * (10 + kChapterHead.size()) + inner.size());
  for (std::size_t level = depth; level > 0; --level) {
    // Level L holds L chapter heads of 18 bytes, L-1 frame headers of 10 bytes and the inner
    // bytes. For depth 2 and 5 inner bytes, the outer size is 51 and the inner one 23.
    std::size_t payload = level * kChapterHead.size() + (level - 1) * 10 + inner.size();
    out += "CHAP" + Synchsafe(payload) + std::string(2, '\0') + kChapterHead;
  }
  out += inner;
  return out;
}

std::string Id3v2Tag(std::string_view frames) {
  return std::string("ID3\x04\x00\x00", 6) + Synchsafe(frames.size()) + std::string(frames);
}

std::string DsfFile(std::string_view tag) {
  const std::string data = "data" + LittleEndian64(12 + 16) + std::string(16, '\x69');
  std::uint64_t total = 28 + data.size() + tag.size();
  // The "DSD " chunk and the data chunk are 28 bytes each, so a 100-byte tag gives a total of 156
  // and a pointer of 56.
  std::uint64_t pointer = tag.empty() ? 0 : 28 + data.size();
  return "DSD " + LittleEndian64(28) + LittleEndian64(total) + LittleEndian64(pointer) + data +
         std::string(tag);
}

}  // namespace testing_support

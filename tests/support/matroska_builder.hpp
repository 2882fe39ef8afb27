#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// An EBML element: its ID as written (0x1A45DFA3), a size field of
// `size_length` bytes (the shortest that fits when 0) and the payload.
std::string Ebml(std::uint32_t id, std::string_view payload, int size_length = 0);

// An element header alone, claiming `size` payload bytes; all value bits set
// (0xFF for one byte) when `size` is negative, the "unknown size" form.
std::string EbmlHeader(std::uint32_t id, std::int64_t size, int size_length = 8);

// An unsigned integer element, in eight bytes.
std::string EbmlUnsigned(std::uint32_t id, std::uint64_t value);

// The EBML header of a file of the given DocType ("matroska", "webm").
std::string EbmlFileHeader(std::string_view doc_type);

struct MatroskaTag {
  std::string name;
  std::string text;
};

// A Tag element: targets naming the track `track_uid` (none when 0), then
// one simple tag per entry.
std::string MatroskaTagElement(const std::vector<MatroskaTag>& tags, std::uint64_t track_uid = 0);

// A Seek entry of a seek head: the element `id` at `position` bytes into
// the segment's payload.
std::string MatroskaSeek(std::uint32_t id, std::uint64_t position);

// An AttachedFile element: file name, media type and data.
std::string MatroskaAttachedFile(std::string_view name, std::string_view media_type, std::string_view data);

// A whole file as muxers lay it out: EBML header, then a segment holding a
// seek head, the info (with `title` when not empty), a cluster of
// `cluster_bytes` media bytes, and last the tags and the attachments (when
// any), found through the seek head.
std::string MatroskaFile(std::string_view title, const std::vector<MatroskaTag>& global_tags,
                         std::size_t cluster_bytes = 256, std::string_view doc_type = "matroska",
                         const std::vector<std::string>& attached = {});

}  // namespace testing_support

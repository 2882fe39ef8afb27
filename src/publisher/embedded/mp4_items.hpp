#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "publisher/embedded/tag_reader.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {

// The items an episode reads from an MP4 file; ReadMp4Items keeps them
// whatever its budget for other items says.
inline constexpr std::array<std::string_view, 11> kMp4EpisodeItems = {
    "\251nam", "\251ART", "\251art", "\251cmt", "\251day", "\251gen", "desc", "ldes", "tvsh", "tvsn", "tves"};

// The place of `key` in kMp4EpisodeItems; kMp4EpisodeItems.size() when it
// is none of them.
constexpr std::size_t Mp4EpisodeItem(std::string_view key) {
  std::size_t i = 0;
  while (i < kMp4EpisodeItems.size() && kMp4EpisodeItems[i] != key) ++i;
  return i;
}

// The iTunes-style item list of an MP4 file (moov/udta/meta/ilst), keyed by
// atom name as raw bytes ("\251nam"; free-form items as "----:mean:name").
// A text keeps its bytes exactly as stored, valid UTF-8 or not; a whole
// number (data type 21, as "tvsn" and "tves" are written) is kept as such.
// Only the atoms on the way to the list are visited, one level at a time,
// so neither nesting depth nor the size of the media data costs anything.
//
// A text over kMaxTagText is passed over unread (the item is kept without a
// text), and the items kept, past the handful the episode reads, stop at a
// fixed total, so that memory stays within a few hundred KiB whatever the
// file holds. Fails with "mp4: cannot read atoms" when there is no movie
// atom or it runs past the end of the file, and with the stream's error when
// reading fails.
platform::Result<std::map<std::string, TagValue>> ReadMp4Items(WindowStream& stream);

// Where the picture of the item list's cover ("covr", the first of its
// pictures) lies in the file.
struct Mp4Cover {
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// The place of the file's cover, found as ReadMp4Items finds the items and
// failing as it does; nothing when the file has none. The picture's bytes
// are not read.
platform::Result<std::optional<Mp4Cover>> FindMp4Cover(WindowStream& stream);

}  // namespace publisher::embedded

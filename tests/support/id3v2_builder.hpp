#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// An ID3v2.4 frame: four-byte ID, synchsafe size, no flags, payload.
std::string Id3v2Frame(std::string_view id, std::string_view payload);

// A text frame (TIT2, TPE1, TDRC ...) holding one UTF-8 text, stored as is.
std::string Id3v2Text(std::string_view id, std::string_view text);

// A COMM frame with an empty description and one UTF-8 text.
std::string Id3v2Comment(std::string_view text);

// `inner` wrapped in `depth` chapter frames, each embedded in the one
// around it (an element ID and four times, then the embedded frame).
std::string NestedChapters(std::size_t depth, std::string_view inner);

// An ID3v2.4 tag holding the frames, in order.
std::string Id3v2Tag(std::string_view frames);

// A DSF file: the "DSD " chunk whose metadata pointer names the tag placed
// after a short data chunk (pointer 0 and no tag when `tag` is empty).
std::string DsfFile(std::string_view tag);

}  // namespace testing_support

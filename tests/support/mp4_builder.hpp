#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One iTunes-style metadata item: a four-byte atom name such as "\251nam"
// holding one value, of data type 1 (UTF-8 text) unless given (13 JPEG and
// 14 PNG for a "covr" picture).
struct Mp4Item {
  std::string name;
  std::string text;
  std::uint32_t type = 1;
};

// An atom: 32-bit big-endian size, four-byte type, payload.
std::string Atom(std::string_view type, std::string_view payload);

// The "ftyp" atom that starts every file made here.
std::string Ftyp();

// The header of an "mdat" atom holding `payload_size` bytes of media data.
std::string MdatHeader(std::uint32_t payload_size);

// moov/udta/meta(hdlr, ilst) holding the items, in order.
std::string Moov(const std::vector<Mp4Item>& items);

enum class MediaData { none, before_moov, after_moov };

// A whole file: ftyp, then moov and a small mdat in the order asked.
std::string Mp4File(const std::vector<Mp4Item>& items, MediaData media = MediaData::none);

}  // namespace testing_support

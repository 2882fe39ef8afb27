// The Matroska reader through the embedded tags source: the input as a whole
// file, and as the payload of a segment of unknown size behind a valid EBML
// header, so that mutations reach the seek heads, info and tags at once.
#include <cstdint>
#include <string>

#include "embedded_check.hpp"

namespace {

// EBML header (DocType "webm") and the ID of a segment whose size field says
// "unknown": the segment runs to the end of the input.
const char kPrefix[] =
    "\x1A\x45\xDF\xA3\x87\x42\x82\x84webm"
    "\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  fuzz::CheckEmbedded(std::string(kPrefix, sizeof kPrefix - 1) + raw);
  fuzz::CheckEmbedded(std::move(raw));
  return 0;
}

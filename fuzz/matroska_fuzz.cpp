// The Matroska reader through the embedded tags source: the input as a whole
// file, and as the payload of a segment of unknown size behind a valid EBML
// header, so that mutations reach the seek heads, info and tags at once.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "memory_stream.hpp"
#include "nfo/document.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "publisher/embedded/source.hpp"
#include "xml_check.hpp"

namespace {

// EBML header (DocType "webm") and the ID of a segment whose size field says
// "unknown": the segment runs to the end of the input.
const char kPrefix[] =
    "\x1A\x45\xDF\xA3\x87\x42\x82\x84webm"
    "\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF";

void Check(std::string bytes) {
  fuzz::MemoryStream stream(std::move(bytes));
  platform::DiscardLogger log;
  auto episode = publisher::embedded::EpisodeWithReader(platform::Context::Background(), stream, log);
  if (!episode) {
    fuzz::Check(!episode.error().message.empty(), "an error has a message");
    return;
  }
  auto doc = nfo::Document(*episode);
  fuzz::Check(doc.has_value(), "encoding never fails", doc ? "" : doc.error().message);
  fuzz::CheckDocument(*doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  Check(std::string(kPrefix, sizeof kPrefix - 1) + raw);
  Check(std::move(raw));
  return 0;
}

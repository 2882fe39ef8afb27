#pragma once
// What every media fuzz target asks of the embedded tags source: an error
// always says something, and a record always encodes to a well-formed,
// repaired document.
#include <string>

#include "fuzz_support.hpp"
#include "memory_stream.hpp"
#include "nfo/document.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "publisher/embedded/source.hpp"
#include "xml_check.hpp"

namespace fuzz {

inline void CheckEmbedded(std::string bytes) {
  MemoryStream stream(std::move(bytes));
  platform::DiscardLogger log;
  auto episode = publisher::embedded::EpisodeWithReader(platform::Context::Background(), stream, log);
  if (!episode) {
    Check(!episode.error().message.empty(), "an error has a message");
    return;
  }
  auto doc = nfo::Document(*episode);
  Check(doc.has_value(), "encoding never fails", doc ? "" : doc.error().message);
  CheckDocument(*doc);
}

}  // namespace fuzz

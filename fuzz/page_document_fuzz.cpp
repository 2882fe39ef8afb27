// A page's head all the way to the written document: Parse, the mapping onto
// an episode record, and the NFO encoder, on inputs expanded by repeat
// markers into pages of up to 2 MiB. Whatever the page holds, the
// document is well-formed XML in UTF-8.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "nfo/document.hpp"
#include "page/parser.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "publisher/web/source.hpp"
#include "repeat_markers.hpp"
#include "support/chunked_reader.hpp"
#include "xml_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = fuzz::ExpandRepeats({reinterpret_cast<const char*>(data), size});
  auto reader = testing_support::ChunkedReader::Borrowing(input, input.size() + 1);
  page::ParseResult parsed = page::Parse(reader);
  // The web source drops a page that came with an error, but the mapping
  // must cope with any page, so a half-read head is mapped too.
  if (!parsed.page) return 0;

  platform::DiscardLogger log;
  auto episode = publisher::web::EpisodeWithPage(platform::Context::Background(), *parsed.page, log);
  fuzz::Check(episode.has_value(), "the mapping never fails", episode ? "" : episode.error().message);

  auto doc = nfo::Document(*episode);
  fuzz::Check(doc.has_value(), "encoding never fails", doc ? "" : doc.error().message);
  fuzz::CheckDocument(*doc);

  // A record merged with a copy of itself changes nothing.
  nfo::EpisodeDetails merged = *episode;
  merged.Merge(*episode);
  auto again = nfo::Document(merged);
  fuzz::Check(again.has_value() && *again == *doc, "merging a record into itself changes nothing", *doc);
  return 0;
}

#pragma once

#include <string>
#include <string_view>

#include "nfo/episode.hpp"
#include "page/page.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/io.hpp"
#include "platform/log.hpp"

namespace publisher::web {

// How pages are read; the default is the head's meta data alone.
struct Options {
  // Also JSON-LD, the title element, legacy charsets and omitted head tags,
  // with values trimmed and relative addresses resolved.
  bool extended = false;
};

// Fetches the page at `url` through the default HTTP client and maps its
// head onto a record. Fails with the client's error, "missing response",
// "http error" (status 300 or above, logged), or the parser's error.
platform::Result<nfo::EpisodeDetails> EpisodeWithURL(const platform::Context& ctx, const std::string& url,
                                                     platform::Logger& log);
platform::Result<nfo::EpisodeDetails> EpisodeWithURL(const platform::Context& ctx, const std::string& url,
                                                     platform::Logger& log, const Options& options);

// Reads a local HTML file. Fails with the open error or the parser's error.
platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log);
platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log, const Options& options);

// Parses `reader` (read only as far as the end of the head; not closed).
platform::Result<nfo::EpisodeDetails> EpisodeWithReader(const platform::Context& ctx,
                                                        platform::io::Reader& reader, platform::Logger& log);

// Maps a parsed page onto a new record. Never fails.
platform::Result<nfo::EpisodeDetails> EpisodeWithPage(const platform::Context& ctx, const page::Page& page,
                                                      platform::Logger& log);

// The first item, from `item` itself in depth-first pre-order, whose
// ItemType equals `item_type` under simple case folding; nullptr when none.
const page::Item* FindByItemType(const page::Item& item, std::string_view item_type);

}  // namespace publisher::web

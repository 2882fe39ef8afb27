#pragma once

#include <string>

#include "nfo/episode.hpp"
#include "page/page.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/io.hpp"
#include "platform/log.hpp"

namespace publisher::web {

// Where a page came from, for the extended reading.
struct PageOrigin {
  std::string address;  // the web address it was fetched from; "" for a local file
  std::string charset;  // the charset its HTTP response declared; "" when none
};

// Reads a page for everything the head mapping takes and more: JSON-LD
// blocks and the title element (in the head, and past it while the title or
// the date is still missing), legacy charsets, omitted head tags, a head that
// runs to the end. What the head's meta data give stays; the rest only fills
// gaps. Values are trimmed and relative addresses resolved: against the
// page's address, else the page's own absolute canonical link, og:url or
// twitter:url. Fails as EpisodeWithReader does, but for a head that ends
// with the input.
platform::Result<nfo::EpisodeDetails> ExtendedEpisodeWithReader(const platform::Context& ctx,
                                                                platform::io::Reader& reader,
                                                                platform::Logger& log,
                                                                const PageOrigin& origin);

// Readies a parsed head for the mapping: values in a legacy charset (the
// HTTP one, else the page's own declaration) decoded where they are not
// UTF-8, values trimmed of white space, and the meta names and link
// relations that the mapping looks up matched without ASCII case.
void NormalizePage(page::Page& page, const std::string& http_charset);

// Resolves the record's relative image, show and "url" identifier
// addresses against `base`, an absolute web address; nothing when `base`
// is not one.
void ResolveAddresses(nfo::EpisodeDetails& record, const std::string& base);

}  // namespace publisher::web

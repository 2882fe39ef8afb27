#pragma once

#include <memory>
#include <optional>

#include "page/limits.hpp"
#include "page/page.hpp"
#include "platform/error.hpp"
#include "platform/io.hpp"

namespace page {

// What Parse gives: a page and no error; a page built so far and an error;
// or no page and an error.
struct ParseResult {
  std::unique_ptr<Page> page;
  std::optional<platform::Error> error;
};

// Reads `reader` up to the end of the document head and builds the page
// model from the head's meta, link and microdata-opening div and span tags.
// The page and no error when a head end tag (or a self-closing head tag) was
// reached, reading no further than the chunk that holds it; the page so far
// and "unexpected EOF" when the input ended first; no page and the read
// failure, unchanged, when reading failed. No page and the error "head not
// ended within <n>" or "head holds more than <n> of records" when the head
// goes beyond `limits`.
ParseResult Parse(platform::io::Reader& reader, const Limits& limits = {});

}  // namespace page

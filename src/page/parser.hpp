#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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

// Reading more than the head's meta, link and item records; all of it is
// off unless `extended` is set.
struct ParseOptions {
  // Also keep the first title element's text and the declared charset
  // (Page::extras), hand each JSON-LD script to on_json_ld, and take a head
  // whose "<head>" tag is left out as browsers do: meta, link, title or
  // script before any "<head>" begin it, the first element that cannot
  // stand in a head ends it (and a "<body>" ends an open head too).
  bool extended = false;
  Limits limits;                                           // what the head may cost before it ends
  std::size_t max_script_bytes = std::size_t{1} << 20;     // a larger JSON-LD block is skipped
  std::size_t max_bytes_past_head = std::size_t{2} << 20;  // read at most this far past the head
  // Each whole JSON-LD block within the bound, with the page so far; gives
  // whether more blocks are wanted (asked only past the head).
  std::function<bool(std::string_view json, const Page& page)> on_json_ld;
  // Once, where the head ends; gives whether to read on past it for
  // JSON-LD blocks and the title. May change the page.
  std::function<bool(Page& page)> on_head_end;
  // Once, when the head held no title element and one comes past it (the
  // first outside svg and math, whose titles name pictures), with its text
  // in Page::extras.title; gives whether to read on. May change the page.
  std::function<bool(Page& page)> on_title_past_head;
};

// Parse with options. Past the head only script and title tags are looked
// at, and their text only while it is JSON-LD or the first title; the
// input's end there is no error, nor is it in a head begun with or without
// its tag: as in a browser, what was read counts, an unfinished title's
// text too.
ParseResult Parse(platform::io::Reader& reader, const ParseOptions& options);

}  // namespace page

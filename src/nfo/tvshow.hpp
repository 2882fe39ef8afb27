#pragma once

#include <string>
#include <vector>

#include "nfo/episode.hpp"

namespace nfo {

// A show's metadata; the root element "tvshow" of the document that media
// centres look for in a show's folder before they take up its episodes.
// Fields are in the order of the document's child elements.
struct TVShow {
  std::string title;                     // "title", written even when empty
  std::string premiered;                 // "premiered", left out when empty
  int year = 0;                          // "year", left out when zero
  std::vector<nfo::UniqueID> unique_id;  // one "uniqueid" each
  std::vector<std::string> genre;        // one "genre" each

  bool operator==(const TVShow&) const = default;
};

// The whole document: the same declaration line, indentation and escaping
// as an episode's document, then one newline.
std::string TVShowDocument(const TVShow& show);

}  // namespace nfo

#include "nfo/tvshow.hpp"

#include "nfo/document.hpp"
#include "nfo/xml_writer.hpp"

namespace nfo {

std::string TVShowDocument(const TVShow& show) {
  XMLWriter w;
  w.Open("tvshow", 0);
  w.Leaf("title", 1, show.title);
  w.LeafIfSet("premiered", show.premiered);
  w.LeafIfSet("year", show.year);
  for (const UniqueID& id : show.unique_id) {
    w.Leaf("uniqueid", 1, id.Value, {{"type", id.Type}, {"default", id.Default ? "true" : ""}});
  }
  for (const std::string& genre : show.genre) w.LeafIfSet("genre", genre);
  w.CloseBlock("tvshow", 0);
  std::string doc = kXMLHeader;
  doc += w.Take();
  doc += '\n';
  return doc;
}

}  // namespace nfo

/*
 * Builds a show's whole document: the declaration, a "tvshow" root with each field as an indented
 * child, and a final newline.
 */
#include "nfo/tvshow.hpp"

#include "nfo/document.hpp"
#include "nfo/xml_writer.hpp"

namespace nfo {

std::string TVShowDocument(const TVShow& show) {
  XMLWriter w;
  w.Open("tvshow", 0);
  w.Leaf(ChildTags("title"), show.title);
  w.LeafIfSet(ChildTags("premiered"), show.premiered);
  w.LeafIfSet(ChildTags("year"), show.year);
  for (const UniqueID& id : show.unique_id) {
    // An empty attribute value is left out, so "default" appears only as "true".
    w.Leaf(ChildTags("uniqueid"), id.Value, {{"type", id.Type}, {"default", id.Default ? "true" : ""}});
  }
  for (const std::string& genre : show.genre) w.LeafIfSet(ChildTags("genre"), genre);
  w.CloseBlock("tvshow", 0);
  std::string doc = kXMLHeader;
  doc += w.Take();
  doc += '\n';
  return doc;
}

}  // namespace nfo

#include "nfo/document.hpp"

#include <vector>

#include "nfo/xml_writer.hpp"

namespace nfo {

const char kXMLHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

namespace {

template <std::size_t N>
void Leaves(XMLWriter& w, const ChildTags<N>& tags, const std::vector<std::string>& texts) {
  for (const std::string& t : texts) w.LeafIfSet(tags, t);
}

// Most documents take a few hundred bytes to a kilobyte, and a buffer of
// this size is one the allocator keeps at hand for the next document
// (glibc's per-thread cache holds blocks up to 1032 bytes); a larger one
// came from the main heap each time. A longer document grows once.
constexpr std::size_t kRoom = 1024;

void EncodeTo(XMLWriter& w, const EpisodeDetails& e) {
  w.Open("episodedetails", 0);
  for (const UniqueID& id : e.UniqueID) {
    w.Leaf(ChildTags("uniqueid"), id.Value, {{"type", id.Type}, {"default", id.Default ? "true" : ""}});
  }
  w.Leaf(ChildTags("title"), e.Title);
  if (e.ShowTitle) w.Leaf(ChildTags("showtitle"), e.ShowTitle->Value, {{"href", e.ShowTitle->HRef}});
  w.LeafIfSet(ChildTags("set"), e.Set);
  if (e.Specials && e.Season == 0) {
    w.Leaf(ChildTags("season"), "0");
  } else {
    w.LeafIfSet(ChildTags("season"), e.Season);
  }
  w.LeafIfSet(ChildTags("episode"), e.Episode);
  Leaves(w, ChildTags("tag"), e.Tag);
  w.LeafIfSet(ChildTags("plot"), e.Plot);
  Leaves(w, ChildTags("genre"), e.Genre);
  w.LeafIfSet(ChildTags("premiered"), e.Premiered);
  w.LeafIfSet(ChildTags("aired"), e.Aired);
  w.LeafIfSet(ChildTags("year"), e.Year);
  for (const Thumb& t : e.Thumb) {
    w.Leaf(ChildTags("thumb"), t.Value,
           {{"spoof", t.Spoof}, {"cache", t.Cache}, {"preview", t.Preview}, {"aspect", t.Aspect}});
  }
  if (e.Art) {
    w.Open("art", 1);
    if (e.Art->Poster.empty() && e.Art->FanArt.empty()) {
      w.Close("art");
    } else {
      if (!e.Art->Poster.empty()) w.Leaf("poster", 2, e.Art->Poster);
      if (!e.Art->FanArt.empty()) w.Leaf("fanart", 2, e.Art->FanArt);
      w.CloseBlock("art", 1);
    }
  }
  w.LeafIfSet(ChildTags("youtubeid"), e.YouTubeID);
  w.CloseBlock("episodedetails", 0);
}

}  // namespace

platform::Result<std::string> Encode(const EpisodeDetails& e) {
  XMLWriter w({}, kRoom);
  EncodeTo(w, e);
  return w.Take();
}

platform::Result<std::string> Document(const EpisodeDetails& e) {
  // The declaration is where the text begins, not copied in front of it.
  XMLWriter w(kXMLHeader, kRoom);
  EncodeTo(w, e);
  std::string doc = w.Take();
  doc += '\n';
  return doc;
}

}  // namespace nfo

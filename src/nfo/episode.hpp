#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nfo {

// An XML element name. It holds no data in any record the system builds;
// documents always use the fixed element name of the record's type.
struct XMLName {
  std::string Space;
  std::string Local;
};

struct UniqueID {
  std::string Type;      // attribute "type"
  bool Default = false;  // attribute "default"
  std::string Value;     // character data
  nfo::XMLName XMLName;
};

struct ShowTitle {
  std::string HRef;   // attribute "href"
  std::string Value;  // character data
  nfo::XMLName XMLName;
};

struct Thumb {
  std::string Spoof;    // attribute "spoof"
  std::string Cache;    // attribute "cache"
  std::string Preview;  // attribute "preview"
  std::string Aspect;   // attribute "aspect"
  std::string Value;    // character data
  nfo::XMLName XMLName;
};

struct Art {
  std::string Poster;  // element "poster"
  std::string FanArt;  // element "fanart"
  nfo::XMLName XMLName;
};

inline bool operator==(const XMLName& a, const XMLName& b) {
  return a.Space == b.Space && a.Local == b.Local;
}
inline bool operator==(const UniqueID& a, const UniqueID& b) {
  return a.Type == b.Type && a.Default == b.Default && a.Value == b.Value;
}
inline bool operator==(const ShowTitle& a, const ShowTitle& b) {
  return a.HRef == b.HRef && a.Value == b.Value;
}
inline bool operator==(const Thumb& a, const Thumb& b) {
  return a.Spoof == b.Spoof && a.Cache == b.Cache && a.Preview == b.Preview && a.Aspect == b.Aspect &&
         a.Value == b.Value;
}
inline bool operator==(const Art& a, const Art& b) { return a.Poster == b.Poster && a.FanArt == b.FanArt; }

// One episode's metadata; the document's root element "episodedetails".
// Fields are in the order of the document's child elements.
struct EpisodeDetails {
  std::vector<nfo::UniqueID> UniqueID;
  std::string Title;
  std::optional<nfo::ShowTitle> ShowTitle;
  std::string Set;
  int Season = 0;
  int Episode = 0;
  std::vector<std::string> Tag;
  std::string Plot;
  std::vector<std::string> Genre;
  std::string Premiered;
  std::string Aired;
  int Year = 0;
  std::vector<nfo::Thumb> Thumb;
  std::optional<nfo::Art> Art;
  std::string YouTubeID;
  nfo::XMLName XMLName;
  // When the episode was published, in Unix seconds (0 when unknown). No
  // document element holds it; it orders episodes of one day.
  std::int64_t Published = 0;
  // Season 0 is the season of the specials, not a missing one: the document
  // then says <season>0</season>. No element of its own.
  bool Specials = false;

  // Fills what this record lacks from `other`: empty texts, zero numbers
  // (a season only when not the specials') and absent nested records are
  // taken; list items whose key this record lacks are appended. Values this
  // record holds are never replaced.
  void Merge(const EpisodeDetails& other);

  bool operator==(const EpisodeDetails&) const = default;
};

}  // namespace nfo

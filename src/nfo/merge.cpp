#include <set>
#include <string>
#include <vector>

#include "nfo/episode.hpp"
#include "platform/unicode/unicode.hpp"

namespace nfo {

namespace {

void FillText(std::string& mine, const std::string& other) {
  if (mine.empty()) mine = other;
}

void FillNumber(int& mine, int other) {
  if (mine == 0) mine = other;
}

// Keys come from this record's items as they stand before the merge, so two
// items of the other record that share a new key are both kept.
void AppendMissingTexts(std::vector<std::string>& mine, const std::vector<std::string>& other) {
  std::set<std::string> have;
  for (const std::string& t : mine) have.insert(platform::unicode::ToLower(t));
  for (const std::string& t : other) {
    if (!have.contains(platform::unicode::ToLower(t))) mine.push_back(t);
  }
}

void MergeUniqueIDs(std::vector<UniqueID>& mine, const std::vector<UniqueID>& other) {
  std::set<std::string> types;
  bool has_default = false;
  for (const UniqueID& id : mine) {
    types.insert(id.Type);
    has_default = has_default || id.Default;
  }
  for (const UniqueID& id : other) {
    if (types.contains(id.Type)) continue;
    // At most one default survives: the first one gained, and only when this
    // record had none of its own.
    bool make_default = id.Default && !has_default;
    mine.push_back(UniqueID{.Type = id.Type, .Default = make_default, .Value = id.Value, .XMLName = {}});
    has_default = has_default || make_default;
  }
}

void MergeThumbs(std::vector<Thumb>& mine, const std::vector<Thumb>& other) {
  std::set<std::string> aspects;
  for (const Thumb& t : mine) aspects.insert(t.Aspect);
  for (const Thumb& t : other) {
    if (!aspects.contains(t.Aspect)) mine.push_back(t);
  }
}

}  // namespace

void EpisodeDetails::Merge(const EpisodeDetails& other) {
  MergeUniqueIDs(UniqueID, other.UniqueID);
  FillText(Title, other.Title);
  if (!ShowTitle) {
    ShowTitle = other.ShowTitle;
  } else if (other.ShowTitle) {
    FillText(ShowTitle->HRef, other.ShowTitle->HRef);
    FillText(ShowTitle->Value, other.ShowTitle->Value);
  }
  FillText(Set, other.Set);
  if (Season == 0 && !Specials) {
    Season = other.Season;
    Specials = other.Specials;
  }
  FillNumber(Episode, other.Episode);
  AppendMissingTexts(Tag, other.Tag);
  FillText(Plot, other.Plot);
  AppendMissingTexts(Genre, other.Genre);
  FillText(Premiered, other.Premiered);
  FillText(Aired, other.Aired);
  // Filled like the dates it comes with, so a merged record never carries a
  // premiere date without its year.
  FillNumber(Year, other.Year);
  MergeThumbs(Thumb, other.Thumb);
  if (!Art) {
    Art = other.Art;
  } else if (other.Art) {
    FillText(Art->Poster, other.Art->Poster);
    FillText(Art->FanArt, other.Art->FanArt);
  }
  FillText(YouTubeID, other.YouTubeID);
  if (Published == 0) Published = other.Published;
}

}  // namespace nfo

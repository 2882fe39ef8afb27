/*
 * Renders an episode record as text with one labelled line per field in a fixed order, so tests
 * can compare two records as strings. Values sit in brackets, so leading or trailing spaces and
 * empty values stay visible.
 */
#pragma once

#include <string>

#include "nfo/episode.hpp"

namespace publisher::web::test {

// Every field of a record, one per line, so a failing comparison shows which
// field differs.
inline std::string EpisodeText(const nfo::EpisodeDetails& e) {
  std::string out;
  for (const auto& id : e.UniqueID) {
    out += "uniqueid type=[" + id.Type + "] default=" + (id.Default ? "true" : "false") + " [" + id.Value +
           "]\n";
  }
  out += "title [" + e.Title + "]\n";
  if (e.ShowTitle) out += "showtitle href=[" + e.ShowTitle->HRef + "] [" + e.ShowTitle->Value + "]\n";
  if (!e.Set.empty()) out += "set [" + e.Set + "]\n";
  // Zero numbers, empty texts and absent optionals print no line, so a field left at its default
  // and one set to zero or empty render the same.
  if (e.Season != 0) out += "season " + std::to_string(e.Season) + "\n";
  if (e.Episode != 0) out += "episode " + std::to_string(e.Episode) + "\n";
  for (const auto& tag : e.Tag) out += "tag [" + tag + "]\n";
  if (!e.Plot.empty()) out += "plot [" + e.Plot + "]\n";
  for (const auto& genre : e.Genre) out += "genre [" + genre + "]\n";
  if (!e.Premiered.empty()) out += "premiered [" + e.Premiered + "]\n";
  if (!e.Aired.empty()) out += "aired [" + e.Aired + "]\n";
  if (e.Year != 0) out += "year " + std::to_string(e.Year) + "\n";
  for (const auto& t : e.Thumb) {
    out += "thumb spoof=[" + t.Spoof + "] cache=[" + t.Cache + "] preview=[" + t.Preview + "] aspect=[" +
           t.Aspect + "] [" + t.Value + "]\n";
  }
  if (e.Art) out += "art poster=[" + e.Art->Poster + "] fanart=[" + e.Art->FanArt + "]\n";
  if (!e.YouTubeID.empty()) out += "youtubeid [" + e.YouTubeID + "]\n";
  return out;
}

}  // namespace publisher::web::test

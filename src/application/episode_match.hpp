#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace application {

// What Kodi 20 reads from a media file's whole path in a "TV shows" source:
// its default episode expressions, tried in their order.
struct KodiReading {
  enum class Kind {
    none,     // no expression matched: the file is not added
    sample,   // skipped as a sample
    numbers,  // season and episode from the name; they replace the document's
    date,     // an air date; the document's season and episode stay
    title,    // a "name.special.ext" title; the document's numbers stay
  };
  Kind kind = Kind::none;
  int season = -1;
  std::vector<int> episodes;  // `numbers`: the first, then those of a multi-episode name
  std::string date;           // `date`: year-month-day
};

// What Jellyfin (its naming rules) reads from the same path. Every video in
// a series folder is an episode unless an extras rule takes it; the
// document's numbers win over those read here.
struct JellyfinReading {
  enum class Kind { episode, extra };
  Kind kind = Kind::episode;
  std::string extra_rule;      // `extra`: the folder name, name or suffix that made it one
  std::optional<int> season;   // read from the name, when it has one
  std::optional<int> episode;  //
  bool by_date = false;        // a date expression matched, whether or not its date is valid
  std::string date;            // year-month-day, when that date is a valid one
};

// Both take a path as the media centre sees it: absolute, "/"-separated.
// Only its last 4096 bytes are read (a longer one cannot be opened).
KodiReading ReadAsKodi(std::string_view path);
JellyfinReading ReadAsJellyfin(std::string_view path);

struct SeasonEpisode {
  int season = 0;
  int episode = 0;
};

// The first "SxxEyy" key of a file name as Kodi reads it ("s" digits,
// blanks, ".", "_", "x" or "-", then "e" digits; any letter case).
std::optional<SeasonEpisode> SeasonEpisodeKey(std::string_view name);

}  // namespace application

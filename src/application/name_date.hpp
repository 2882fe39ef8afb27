#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nfo/episode.hpp"

namespace application {

struct NameDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The first date in a file name written year first: "2023-05-01",
// "2023.05.01", "2023_05_01" (one separator twice) or "20230501", standing
// as a word of its own (no ASCII letter or digit next to it), a real
// calendar date of the years 1900 to 2099. Names with the day or month
// first are never read: "01-05-2023" means 1 May to some and 5 January to
// others.
std::optional<NameDate> DateInName(std::string_view name);

// What -tvshow takes from a media file's name into its record: the season
// and episode of an "SxxEyy" key (they win over the sources', as media
// centres read them from the name), the date in the name when the record
// has no aired date (aired, premiered, year), and then, for a record still
// without a season, the year of its aired date as the season.
void CompleteFromName(std::string_view path, nfo::EpisodeDetails& episode);

}  // namespace application

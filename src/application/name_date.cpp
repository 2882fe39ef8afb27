/*
 * Finds a year-first calendar date standing as a word of its own in a file name, and fills an
 * episode record from that name. DateInName tries each digit that starts a word, and DateAt reads
 * a separated or eight-digit date there. CompleteFromName applies the name's season and episode
 * key first, then the name's date when the record has no aired date, and last uses the aired year
 * as the season when there is neither a key nor a season.
 */
#include "application/name_date.hpp"

#include <fmt/core.h>

#include "application/episode_match.hpp"

namespace application {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWordByte(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads ASCII digits as an unsigned decimal with no check; each caller checks AllDigits first and
// passes at most four digits, so the value fits.
int Number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  // An empty view is no number.
  return !s.empty();
}

bool IsCalendarDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 1900 to 2099 count; February has 29 days in leap years, so 2000 (divisible by 400)
  // has one but 1900 does not.
  if (y < 1900 || y > 2099 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The date written at `at` that ends at `end`, when there is one.
std::optional<NameDate> DateAt(std::string_view s, std::size_t at, std::size_t& end) {
  std::string_view rest = s.substr(at);
  std::string y, m, d;
  // The separator at index 4 must appear again at index 7, so "2023-05.01" is not read; a
  // separated form that is no real date, such as "2023-02-30", returns nothing without trying the
  // eight-digit form.
  if (rest.size() >= 10 && (rest[4] == '-' || rest[4] == '.' || rest[4] == '_') && rest[7] == rest[4] &&
      AllDigits(rest.substr(0, 4)) && AllDigits(rest.substr(5, 2)) && AllDigits(rest.substr(8, 2))) {
    end = at + 10;
    NameDate date{Number(rest.substr(0, 4)), Number(rest.substr(5, 2)), Number(rest.substr(8, 2))};
    if (IsCalendarDate(date.year, date.month, date.day)) return date;
    return std::nullopt;
  }
  // Eight digits in a row: "20230501" gives 2023, 5 and 1; a longer run is turned down by
  // DateInName's check of the byte after it.
  if (rest.size() >= 8 && AllDigits(rest.substr(0, 8))) {
    end = at + 8;
    NameDate date{Number(rest.substr(0, 4)), Number(rest.substr(4, 2)), Number(rest.substr(6, 2))};
    if (IsCalendarDate(date.year, date.month, date.day)) return date;
  }
  return std::nullopt;
}

bool IsAiredDate(const std::string& s) {
  return s.size() == 10 && s[4] == '-' && s[7] == '-' && AllDigits(s.substr(0, 4)) &&
         AllDigits(s.substr(5, 2)) && AllDigits(s.substr(8, 2));
}

}  // namespace

std::optional<NameDate> DateInName(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    // Only a digit with no letter or digit before it may start a date, so the "2023" in
    // "ab2023-05-01" is skipped.
    if (!IsDigit(name[at]) || (at > 0 && IsWordByte(name[at - 1]))) continue;
    std::size_t end = at;
    auto date = DateAt(name, at, end);
    // The byte after the date must not be a letter or digit either: "202305011" starts with eight
    // digits, but the "1" after them rejects it.
    if (date && (end == name.size() || !IsWordByte(name[end]))) return date;
  }
  return std::nullopt;
}

void CompleteFromName(std::string_view path, nfo::EpisodeDetails& episode) {
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  // A key's numbers replace those already in the record, and season 0 also marks the episode as a
  // special.
  auto key = SeasonEpisodeKey(name);
  if (key) {
    episode.Season = key->season;
    episode.Episode = key->episode;
    episode.Specials = key->season == 0;
  }
  if (episode.Aired.empty()) {
    if (auto date = DateInName(name)) {
      // Year 2023, month 5, day 1 is written as "2023-05-01", the same shape that IsAiredDate
      // checks.
      episode.Aired = fmt::format("{:04d}-{:02d}-{:02d}", date->year, date->month, date->day);
      if (episode.Premiered.empty()) episode.Premiered = episode.Aired;
      if (episode.Year == 0) episode.Year = date->year;
    }
  }
  // A key's season 0 is the specials, not a missing season.
  if (!key && episode.Season == 0 && !episode.Specials && IsAiredDate(episode.Aired))
    episode.Season = Number(episode.Aired.substr(0, 4));
}

}  // namespace application

// Paths read as Kodi and Jellyfin read them, and the date in a name: the
// expressions see whatever file names a library holds. Each reading must be
// one the media centres could give, and no path may take long (the
// backtracking expressions only ever see a folder and a file name).
#include <cstdint>
#include <string>

#include "application/episode_hint.hpp"
#include "application/episode_match.hpp"
#include "application/name_date.hpp"
#include "fuzz_support.hpp"

namespace {

bool IsDateText(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);

  application::KodiReading kodi = application::ReadAsKodi(path);
  using KodiKind = application::KodiReading::Kind;
  fuzz::Check(kodi.kind != KodiKind::numbers || !kodi.episodes.empty(), "Kodi numbers have an episode", path);
  fuzz::Check(kodi.kind != KodiKind::date || IsDateText(kodi.date), "Kodi date is year-month-day", path);

  application::JellyfinReading jellyfin = application::ReadAsJellyfin(path);
  fuzz::Check(jellyfin.date.empty() || IsDateText(jellyfin.date), "Jellyfin date is year-month-day", path);
  fuzz::Check(jellyfin.kind != application::JellyfinReading::Kind::extra || !jellyfin.extra_rule.empty(),
              "an extra names its rule", path);

  if (auto date = application::DateInName(path)) {
    fuzz::Check(date->year >= 1900 && date->year <= 2099 && date->month >= 1 && date->month <= 12 &&
                    date->day >= 1 && date->day <= 31,
                "name date is a date", path);
  }

  nfo::EpisodeDetails episode;
  application::CompleteFromName(path, episode);
  std::string hint = application::EpisodeHint(path, episode);
  fuzz::Check(hint.find('\n') == std::string::npos, "hint is one line", hint);
  return 0;
}

/*
 * Builds a one-line hint that compares how Kodi and Jellyfin read a media path against the episode
 * document written for it, and gives command-line paths the absolute, cleaned form that hint
 * expects. EpisodeHint runs both readers on the same path, collects one clause for each
 * disagreement, and joins them with ", and ".
 */
#include "application/episode_hint.hpp"

#include <fmt/core.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "application/episode_match.hpp"
#include "platform/fs.hpp"

namespace application {
namespace {

// Empty when the document has neither number, which drops the ", not as its document's" part. A
// season alone gives "season 3".
std::string DocumentNumbers(const nfo::EpisodeDetails& d) {
  if (d.Episode != 0) return fmt::format("season {} episode {}", d.Season, d.Episode);
  if (d.Season != 0) return fmt::format("season {}", d.Season);
  return "";
}

// Example: season 1 with episodes {3, 4, 5} gives "season 1 episodes 3, 4 and 5". A single episode
// gives "season 1 episode 3".
std::string KodiNumbers(const KodiReading& k) {
  std::string text = fmt::format("season {} episode", k.season);
  if (k.episodes.size() > 1) text += 's';
  for (std::size_t i = 0; i < k.episodes.size(); ++i) {
    if (i > 0) text += i + 1 == k.episodes.size() ? " and" : ",";
    text += fmt::format(" {}", k.episodes[i]);
  }
  return text;
}

}  // namespace

std::string EpisodeHint(std::string_view path, const nfo::EpisodeDetails& document) {
  KodiReading kodi = ReadAsKodi(path);
  JellyfinReading jellyfin = ReadAsJellyfin(path);
  std::vector<std::string> clauses;
  switch (kodi.kind) {
    case KodiReading::Kind::none:
      clauses.push_back("is not matched by Kodi (no episode key or date in its name)");
      break;
    case KodiReading::Kind::sample:
      clauses.push_back("is skipped by Kodi as a sample");
      break;
    case KodiReading::Kind::numbers: {
      // Only a single-episode reading equal to both document numbers counts as matched, so a
      // multi-episode name always yields a clause.
      bool same = kodi.episodes.size() == 1 && kodi.season == document.Season &&
                  kodi.episodes.front() == document.Episode;
      if (same) break;
      std::string text = "is read by Kodi as " + KodiNumbers(kodi);
      std::string own = DocumentNumbers(document);
      if (!own.empty()) text += ", not as its document's " + own;
      clauses.push_back(std::move(text));
      break;
    }
    case KodiReading::Kind::date:
      // Only a name date that the document does not override shows.
      if (document.Aired.empty() && jellyfin.kind == JellyfinReading::Kind::episode && jellyfin.by_date &&
          !jellyfin.date.empty() && jellyfin.date != kodi.date) {
        clauses.push_back(fmt::format("is dated {} by Kodi and {} by Jellyfin", kodi.date, jellyfin.date));
      }
      break;
    // A special's title keeps the document's numbers, so there is nothing to report.
    case KodiReading::Kind::title:
      break;
  }
  // Checked whatever Kodi read, so a Kodi clause and this one can both appear.
  if (jellyfin.kind == JellyfinReading::Kind::extra) {
    clauses.push_back("is taken by Jellyfin as an extra, not an episode");
  }
  std::string hint;
  for (const std::string& clause : clauses) {
    if (!hint.empty()) hint += ", and ";
    hint += clause;
  }
  return hint;
}

std::string MediaCentrePath(const std::string& arg) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(arg, ec);
  // When absolute() fails, the argument as given is still cleaned rather than rejected.
  return platform::fs::Clean(ec ? arg : absolute.string());
}

}  // namespace application

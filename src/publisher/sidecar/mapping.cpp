/*
 * Builds an nfo::EpisodeDetails from an Info record. Each text field takes the first trimmed,
 * non-blank value from a fixed order of Info fields. Dates fall back from the compact date texts
 * to the UTC day of a timestamp. Season and episode numbers are held to a bounded range.
 */
#include "publisher/sidecar/mapping.hpp"

#include <chrono>
#include <initializer_list>
#include <optional>

#include "platform/unicode/unicode.hpp"
#include "publisher/embedded/compact_date.hpp"

namespace publisher::sidecar {
namespace {

namespace unicode = platform::unicode;
using publisher::embedded::ParseCompactDate;

// Returns a trimmed copy of the first text that is not blank once white space is trimmed, or ""
// when every text is blank; each pointer must be non-null.
std::string FirstOf(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts) {
    std::string_view trimmed = unicode::TrimWhiteSpace(*text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

std::optional<std::chrono::year_month_day> DayOf(std::optional<std::int64_t> timestamp) {
  // Years 1 to 9999 only: the documents write four-digit years.
  constexpr std::int64_t kFirst = -62135596800, kLast = 253402300799;
  // Out-of-range or absent timestamps give nullopt. floor rounds toward negative infinity, so -1
  // gives 1969-12-31, not 1970-01-01.
  if (!timestamp || *timestamp < kFirst || *timestamp > kLast) return std::nullopt;
  std::chrono::sys_seconds at{std::chrono::seconds(*timestamp)};
  return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(at));
}

// Absent values and values outside 1 to 99999 both give 0, so a season_number of 100000 reads the
// same as a missing one.
int Numbered(std::optional<std::int64_t> n) { return n && *n >= 1 && *n <= 99999 ? static_cast<int>(*n) : 0; }

// Keeps the list's order and any duplicates, trimming each item and dropping those that trim to
// nothing.
std::vector<std::string> NonEmpty(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const std::string& item : list) {
    std::string_view trimmed = unicode::TrimWhiteSpace(item);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

}  // namespace

bool IsGenericEpisodeName(std::string_view name) {
  constexpr std::string_view kWord = "Episode ";
  // Case-sensitive with exactly one space: "Episode 12" is true, while "Episode ", "episode 12"
  // and "Episode 1a" are false.
  if (!name.starts_with(kWord) || name.size() == kWord.size()) return false;
  for (char c : name.substr(kWord.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

nfo::EpisodeDetails EpisodeWithInfo(const Info& info) {
  nfo::EpisodeDetails episode;

  std::string extractor = unicode::ToLower(FirstOf({&info.extractor_key}));
  std::string id = FirstOf({&info.id});
  // An id without an extractor (or the reverse) gives no default UniqueID at all.
  if (!extractor.empty() && !id.empty()) {
    episode.UniqueID.push_back(nfo::UniqueID{.Type = extractor, .Default = true, .Value = id, .XMLName = {}});
  }
  if (std::string url = FirstOf({&info.webpage_url}); !url.empty()) {
    episode.UniqueID.push_back(nfo::UniqueID{.Type = "url", .Default = false, .Value = url, .XMLName = {}});
  }

  // On a series site the title repeats the show and the numbers ("Series 1
  // Ep 1 Wood For The Trees") that the document holds elsewhere, while
  // "episode" is the episode's own name; a bare "Episode 1" is only the tool
  // filling a gap, and the title says more.
  std::string name = FirstOf({&info.episode});
  bool named_episode = !FirstOf({&info.series}).empty() && !name.empty() && !IsGenericEpisodeName(name);
  episode.Title = named_episode ? name : FirstOf({&info.title, &info.fulltitle});

  episode.Plot = FirstOf({&info.description});

  if (std::string show = FirstOf({&info.series, &info.channel, &info.uploader}); !show.empty()) {
    episode.ShowTitle = nfo::ShowTitle{
        .HRef = FirstOf({&info.channel_url, &info.uploader_url}), .Value = show, .XMLName = {}};
  }

  std::optional<std::chrono::year_month_day> day = ParseCompactDate(FirstOf({&info.release_date}));
  if (!day) day = ParseCompactDate(FirstOf({&info.upload_date}));
  // The publication time is chosen apart from the day. Aired may come from release_date while
  // Published comes from timestamp.
  std::optional<std::int64_t> published = info.release_timestamp ? info.release_timestamp : info.timestamp;
  if (!day) day = DayOf(info.release_timestamp);
  if (!day) day = DayOf(info.timestamp);
  if (day) {
    episode.Aired = publisher::embedded::DayText(*day);
    episode.Premiered = episode.Aired;
    episode.Year = static_cast<int>(day->year());
  }
  if (published) episode.Published = *published;

  // Season 0 holds a series' specials; only a record without a season
  // number takes the year.
  episode.Specials = info.season_number == 0;
  // Specials is true only when season_number is present and 0; an absent optional compares unequal
  // to 0.
  episode.Season = episode.Specials ? 0 : Numbered(info.season_number);
  // Any other unusable season takes the year, e.g. no season_number and release_date "20230415"
  // give Season 2023; with no date either, Year stays 0 and so does Season.
  if (episode.Season == 0 && !episode.Specials) episode.Season = episode.Year;
  episode.Episode = Numbered(info.episode_number);

  episode.Tag = NonEmpty(info.tags);
  episode.Genre = NonEmpty(info.genres);
  // Categories are used only when no genre survives trimming.
  if (episode.Genre.empty()) episode.Genre = NonEmpty(info.categories);

  if (std::string thumb = FirstOf({&info.thumbnail}); !thumb.empty()) {
    nfo::Thumb t;
    t.Aspect = "thumb";
    t.Preview = thumb;
    t.Value = thumb;
    episode.Thumb.push_back(std::move(t));
    // The same thumbnail address becomes the poster, with no fan art.
    episode.Art = nfo::Art{.Poster = thumb, .FanArt = {}, .XMLName = {}};
  }
  return episode;
}

}  // namespace publisher::sidecar

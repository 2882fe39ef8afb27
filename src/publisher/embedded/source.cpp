#include "publisher/embedded/source.hpp"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/unicode/unicode.hpp"
#include "publisher/embedded/canonical_url.hpp"
#include "publisher/embedded/compact_date.hpp"
#include "publisher/embedded/tag_reader.hpp"

namespace publisher::embedded {
namespace {

void SetRecordingDate(const Tags& tags, nfo::EpisodeDetails& episode) {
  auto it = tags.Raw.find(std::string(kRecordingDateKey));
  if (it == tags.Raw.end() || !it->second.Text || it->second.Text->empty()) return;
  auto date = ParseCompactDate(*it->second.Text);
  if (!date) return;
  std::string text = DayText(*date);
  episode.Aired = text;
  episode.Premiered = text;
  episode.Year = static_cast<int>(date->year());
}

void AddCommentURL(const std::string& comment, nfo::EpisodeDetails& episode, platform::Logger& log) {
  // Only the first bytes can make an address: lower-casing a long comment
  // whole would cost more than the rest of the file's tags. No character
  // outside ASCII lower-cases to one of "https:/", so the first eight bytes
  // decide.
  std::string lower = platform::unicode::ToLower(platform::unicode::PrefixWithin(comment, 8));
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return;
  auto url = CanonicalURL(comment);
  if (!url) {
    if (log.Enabled()) log.Print(fmt::format("[comment] expect url: {}", url.error().Message()));
    return;
  }
  nfo::UniqueID id;
  id.Type = "url";
  id.Value = std::move(*url);
  episode.UniqueID.push_back(std::move(id));
}

// The text between the first "[" of the file name and the first "]" after it.
std::optional<std::string> BracketedCode(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  auto open = name.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  auto close = name.find(']', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(name.substr(open + 1, close - open - 1));
}

// The genres of a tag as the download tool joins them.
std::vector<std::string> SplitGenres(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(", ", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = platform::unicode::TrimWhiteSpace(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 2;
  }
  return out;
}

// What -extended adds fills only what the default reading left empty, so
// every value the default gives stays as it is. A tagged episode is
// numbered in the tagged season: it is taken only when that season is the
// document's, never beside the year (season 2023 episode 7 would be another
// episode than season 3's seventh).
void AddExtended(const Tags& tags, nfo::EpisodeDetails& episode) {
  if (episode.Plot.empty()) episode.Plot = tags.Plot;
  if (!episode.ShowTitle && !tags.Show.empty()) {
    episode.ShowTitle.emplace();
    episode.ShowTitle->Value = tags.Show;
  }
  if (episode.Season == 0) episode.Season = tags.SeasonNumber;
  if (episode.Episode == 0 && tags.SeasonNumber != 0 && tags.SeasonNumber == episode.Season) {
    episode.Episode = tags.EpisodeNumber;
  }
  if (episode.Genre.empty()) episode.Genre = SplitGenres(tags.Genre);
}

}  // namespace

platform::Result<nfo::EpisodeDetails> EpisodeWithReader(const platform::Context&,
                                                        platform::io::ReadSeeker& stream,
                                                        platform::Logger& log, const Options& options) {
  auto tags = ReadTags(stream);
  if (!tags) return std::unexpected(tags.error());

  nfo::EpisodeDetails episode;
  episode.Title = std::move(tags->Title);
  episode.Season = tags->Year;
  if (!tags->Artist.empty()) {
    episode.ShowTitle.emplace();
    episode.ShowTitle->Value = std::move(tags->Artist);
  }
  SetRecordingDate(*tags, episode);
  AddCommentURL(tags->Comment, episode, log);
  if (options.extended) AddExtended(*tags, episode);
  return episode;
}

platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log, const Options& options) {
  auto file = platform::io::OpenInput(path);
  if (!file) return std::unexpected(file.error());
  // The File closes itself when `file` goes out of scope, on every return.
  auto episode = EpisodeWithReader(ctx, **file, log, options);
  if (!episode) return episode;

  if (auto code = BracketedCode(path)) {
    nfo::UniqueID id;
    id.Type = "filename";
    id.Value = std::move(*code);
    episode->UniqueID.push_back(std::move(id));
  }
  return episode;
}

}  // namespace publisher::embedded

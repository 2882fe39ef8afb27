#pragma once

#include <string_view>

#include "nfo/episode.hpp"

namespace publisher::web {

// Reads one JSON-LD block and fills what `record` still lacks from the
// items of the kinds that describe a video or an article (VideoObject,
// TVEpisode, Episode, Movie, NewsArticle, Article, BlogPosting,
// ReportageNewsArticle), found as the top-level object, in a top-level
// array or in an "@graph". Values already in the record stay; a list is
// filled only while empty. Text that is not JSON is skipped.
void AddJSONLD(nfo::EpisodeDetails& record, std::string_view json);

}  // namespace publisher::web

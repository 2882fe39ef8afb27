#pragma once

#include <string>
#include <string_view>

#include "nfo/episode.hpp"

namespace application {

// What is wrong with a media file's path for the two media centres, given
// the document written for it: "" when both take it as an episode with the
// document's season and episode. A name that Kodi reads by its date keeps
// the document's numbers, so it counts as matched even while the document
// has no episode number. Otherwise one or two clauses that follow the
// quoted name, such as `is read by Kodi as season 202305 episode 1, not as
// its document's season 2023`. `path` is the absolute path (MediaCentrePath).
std::string EpisodeHint(std::string_view path, const nfo::EpisodeDetails& document);

// The absolute, lexically cleaned form of a path given on the command line:
// the media centres match the whole path, folders included.
std::string MediaCentrePath(const std::string& arg);

}  // namespace application

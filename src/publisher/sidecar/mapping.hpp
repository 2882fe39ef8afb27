#pragma once

#include <string_view>

#include "nfo/episode.hpp"
#include "publisher/sidecar/info_json.hpp"

namespace publisher::sidecar {

// Maps a download tool's record of a page onto an episode; the first
// non-empty field of each list wins:
//   title      episode (on a series site, unless it is a bare "Episode N"),
//              title, fulltitle
//   plot       description
//   showtitle  series, channel, uploader; its address channel_url, uploader_url
//   dates      release_date, upload_date, else the UTC day of
//              release_timestamp, timestamp (aired, premiered, year)
//   season     season_number (0: the specials), else the year; episode: episode_number
//              (whole numbers from 1 to 99999)
//   tags       tags; genres: genres, categories
//   thumb      thumbnail (also the poster, as a page's image gives it)
//   ids        id, typed by extractor_key in lower case and the default;
//              webpage_url as "url"
// The publication time (release_timestamp, else timestamp) is kept too.
nfo::EpisodeDetails EpisodeWithInfo(const Info& info);

// True for the name a download tool makes up when a site gives none:
// "Episode" and a number.
bool IsGenericEpisodeName(std::string_view name);

}  // namespace publisher::sidecar

#pragma once

#include <string>

#include "nfo/episode.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/io.hpp"
#include "platform/log.hpp"

namespace publisher::embedded {

// How tags are read; the default is title, artist, comment and date.
struct Options {
  // Also what download tools embed (description, series, season and
  // episode numbers, genres), only where the default reading left a gap.
  bool extended = false;
};

// Reads a media file's tags and name. Fails with the open error or the tag
// reader's error (for instance "no tags found").
platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log, const Options& options = {});

// Reads the tags of a seekable stream (neither opened nor closed here).
platform::Result<nfo::EpisodeDetails> EpisodeWithReader(const platform::Context& ctx,
                                                        platform::io::ReadSeeker& stream,
                                                        platform::Logger& log, const Options& options = {});

}  // namespace publisher::embedded

#pragma once

#include <string>

#include "nfo/episode.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/io.hpp"
#include "platform/log.hpp"

namespace publisher::embedded {

// Reads a media file's tags and name. Fails with the open error or the tag
// reader's error (for instance "no tags found").
platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log);

// Reads the tags of a seekable stream (neither opened nor closed here).
platform::Result<nfo::EpisodeDetails> EpisodeWithReader(const platform::Context& ctx,
                                                        platform::io::ReadSeeker& stream,
                                                        platform::Logger& log);

}  // namespace publisher::embedded

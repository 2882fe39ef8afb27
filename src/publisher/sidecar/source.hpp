#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nfo/episode.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace publisher::sidecar {

// The largest sidecar read; the download tool's records are 100 KB to a
// few MB.
inline constexpr std::int64_t kMaxSidecarSize = 32 * 1024 * 1024;

// Where a download tool leaves the record of the media file `media_path`:
// "D/N.info.json" for "D/N.ext".
std::string SidecarPath(std::string_view media_path);

// The record of the page a media file was downloaded from: the file
// SidecarPath names (followed through links, but only to a regular file).
// Without that file, a Matroska or WebM media file's attachment named
// "info.json" (as the tool attaches it) is read instead. Logs
// `[sidecar] "<path>"` (or `[sidecar] "<media>" attachment "info.json"`)
// once one is read. Nothing when there is neither. Fails with "<path>: not a regular file", "<path>: larger
// than 32 MiB", the open or read error, or "<path>: " and ReadInfo's error.
platform::Result<std::optional<nfo::EpisodeDetails>> EpisodeWithMediaPath(const platform::Context& ctx,
                                                                          const std::string& media_path,
                                                                          platform::Logger& log);

}  // namespace publisher::sidecar

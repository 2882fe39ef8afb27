#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/episode_numbers.hpp"
#include "application/show_document.hpp"
#include "platform/log.hpp"

namespace application {

// What numbering a show's episodes needs from the file system.
struct ShowNumberingEffects {
  // The episode documents in the show folder `prefix` (as ShowPrefix gives
  // it) and in its season folders, each named as DocumentKey names it, with
  // the media file beside each.
  std::function<std::vector<ReadEpisode>(const std::string& prefix, platform::Logger& info)> read_show;
  // Holds other runs off each show folder of `prefixes` until the value
  // returned for it (at its index) is dropped; nullptr for one that could
  // not be (a line says so, but for a folder that does not exist). The
  // folders are locked in one order that every run agrees on, whatever the
  // order and spelling given, so that runs wait for each other but never
  // for each other in a circle.
  std::function<std::vector<std::shared_ptr<void>>(const std::vector<std::string>& prefixes,
                                                   platform::Logger& info)>
      lock_shows;
};

// The documents larger than this are not read back: an episode document is
// a few KiB, and a show may hold thousands.
inline constexpr std::size_t kMaxShownDocument = 1 << 20;

// The file at `path` (links followed) when it is a regular file of at most
// kMaxShownDocument bytes; nothing for any other, a larger one passed over
// with a line on `info`.
std::optional<std::string> ReadSmallDocument(const std::string& path, platform::Logger& info);

// One spelling per document path: absolute and lexically cleaned.
std::string DocumentKey(const std::string& path);

// The season and episode of the episode document at `path` (a regular file
// of at most kMaxShownDocument bytes, a larger one passed over with a line);
// nothing for any other file.
std::optional<ShownEpisode> ReadEpisodeDocument(const std::string& path, platform::Logger& info);

// Reads back the documents of a show with pugixml; locks a show folder with
// flock(2), once per folder however it is spelled.
ShowNumberingEffects SystemShowNumberingEffects();

}  // namespace application

#pragma once

#include <string>

#include "nfo/episode.hpp"
#include "platform/error.hpp"

namespace nfo {

// The fixed first line of every document, with its newline (56 bytes).
extern const char kXMLHeader[];

// The indented XML of `e`, from the root start tag to the root end tag,
// without a newline before or after. Never fails for these record types.
platform::Result<std::string> Encode(const EpisodeDetails& e);

// The whole document: header line, encoded record, one newline.
platform::Result<std::string> Document(const EpisodeDetails& e);

}  // namespace nfo

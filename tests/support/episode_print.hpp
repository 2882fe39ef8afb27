#pragma once

#include <ostream>

#include "nfo/episode.hpp"

namespace nfo {

// Prints a record as the document it would be written as, so that a failing
// comparison of two records shows which element differs.
void PrintTo(const EpisodeDetails& episode, std::ostream* out);

}  // namespace nfo

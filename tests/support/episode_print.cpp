/*
 * Prints an episode record for gtest as the nfo document built from it, or as the reason building
 * failed.
 */
#include "support/episode_print.hpp"

#include "nfo/document.hpp"

namespace nfo {

void PrintTo(const EpisodeDetails& episode, std::ostream* out) {
  auto document = Document(episode);
  if (!document) {
    *out << "(no document: " << document.error().message << ")";
    return;
  }
  *out << "\n" << *document;
}

}  // namespace nfo

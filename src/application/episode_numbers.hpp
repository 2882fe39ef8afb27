#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

namespace application {

// An episode document of a show as read back from disk, or as just written.
struct ShownEpisode {
  std::string document;  // the document's path, one spelling per file
  int season = 0;
  int episode = 0;  // 0 when the document has none
};

// The number an episode is written with, and why it may differ from its own.
struct Numbered {
  enum class Note {
    none,
    taken,  // its own number was another document's; the date gave one
    full,   // its day already holds 99 episodes: it has no number
  };
  int episode = 0;  // 0: none
  Note note = Note::none;
  std::string holder;  // with `taken`: the document holding that number
};

// The numbers in use in one show, over all its seasons. Date-based shows
// (season = year) number an episode from its aired date, month and day and
// then an index within that day: MMDD·100 + n, so 1 May's first is 50101.
// An index once given is never given again in the show, and a document
// keeps what it has: adding episodes, of any day, never renumbers another.
class EpisodeNumbers {
 public:
  // A document found in the show before anything is written.
  void Add(const ShownEpisode& shown);

  // The number for the episode about to be written to `document`, which
  // then holds it. `own` is the number its name or sources give (0 for
  // none): it is taken unless another document of the show holds it in
  // that season. Otherwise a document being replaced keeps its number in
  // the season; else one comes from `aired` (year-month-day): the lowest
  // free index of that day.
  Numbered Number(const std::string& document, int season, const std::string& aired, int own);

 private:
  using Pair = std::pair<int, int>;  // season, episode
  bool TakenByOther(const Pair& pair, const std::string& document) const;
  void Hold(const std::string& document, const Pair& pair);

  std::map<std::string, Pair> by_document_;
  std::map<Pair, std::set<std::string>> holders_;
};

}  // namespace application

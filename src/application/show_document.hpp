#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/episode_numbers.hpp"
#include "nfo/episode.hpp"
#include "nfo/tvshow.hpp"
#include "platform/error.hpp"

namespace application {

// What a show's document is made from, for one episode document of the
// show: read back from disk, or written in this run.
struct ShowEpisode {
  std::string document;  // its path, one spelling per file (DocumentKey)
  std::string media;     // its media file as media centres see it; "" when none is beside it
  std::string show_title;
  std::string show_href;  // the address given with the show title
  std::string aired;      // year-month-day
  std::vector<std::string> genre;
};

// An episode document read back: its numbers, what it gives its show
// (`media` aside, which is found beside it), and its thumbnail's address.
struct ReadEpisode {
  ShownEpisode numbers;
  ShowEpisode show;
  std::string thumb;  // its first "thumb" element's text, as written
};

// The episode document in `bytes`; nullopt for anything else. The document
// paths are left for the caller to fill in.
std::optional<ReadEpisode> ParseEpisodeDocument(const std::string& bytes);

// The fields an episode record gives its show, for `document` (as
// DocumentKey gives it) and the media file at `media`.
ShowEpisode ShowEpisodeOf(const nfo::EpisodeDetails& episode, const std::string& document,
                          const std::string& media);

// The show made from all its episode documents: the show title that most
// carry (of equal counts, the one found first in the byte order of the
// documents' paths; without any, `folder_name`), that title's first address
// as a "url" identifier, premiered and year from the earliest aired date,
// and the genre that most carry (ties as for the title).
nfo::TVShow ShowFromEpisodes(std::vector<ShowEpisode> episodes, const std::string& folder_name);

// True when Kodi would take at least one of the episodes' media files as an
// episode. A show document over none of them gives an empty show.
bool AnyEpisodeMatched(const std::vector<ShowEpisode>& episodes);

// The show document as vantile writes it: the document, with a comment
// before the root that holds the SHA-256 of the document without that line.
std::string MarkedShowDocument(const nfo::TVShow& show);

// What holds a show folder's "tvshow.nfo".
struct ExistingShowFile {
  enum class Kind {
    absent,
    regular,  // a regular file (not a link) small enough to read: `bytes`
    other,    // anything else: a link, a folder, a huge file, unreadable
  };
  Kind kind = Kind::absent;
  std::string bytes;
};

// Whose a show document is: vantile's as written (its mark matches its
// content), vantile's but edited since, or unmarked (written by hand, by a
// media centre or by an earlier version of vantile).
enum class ShowMark { ours, edited, unmarked };
ShowMark ReadShowMark(const std::string& bytes);

// The fields of a show document that vantile writes, as they are in
// `bytes`; nullopt when it is not a "tvshow" document.
std::optional<nfo::TVShow> ParseShowDocument(const std::string& bytes);

// What to do with a show folder's document at the end of its show.
struct ShowPlan {
  enum class Action {
    none,   // nothing to write or say
    write,  // write `document` (new, or vantile's own gone stale)
    keep,   // a document vantile may not touch differs: say `differences`
  };
  Action action = Action::none;
  std::string document;
  ShowMark mark = ShowMark::unmarked;  // with keep
  std::string differences;             // with keep: `premiered "2023-03-15", genre "News"`
};

// The pure choice: no document for a show without a matched episode; a
// new one where none exists; vantile's own rewritten when a field changed;
// any other kept, with what its episodes would give when that differs.
ShowPlan PlanShowDocument(const std::vector<ShowEpisode>& episodes, const std::string& folder_name,
                          const ExistingShowFile& existing);

// What the show documents need from the file system.
struct ShowDocumentEffects {
  // What holds `path`; links are not followed.
  std::function<ExistingShowFile(const std::string& path)> read;
  // Replaces the regular file at `path` (or creates it) in one step.
  std::function<platform::Status(const std::string& path, const std::string& data)> write;
};

// lstat(2) and a bounded read without following links; the atomic write.
ShowDocumentEffects SystemShowDocumentEffects();

}  // namespace application

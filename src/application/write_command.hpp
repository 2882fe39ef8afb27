#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "application/episode_art.hpp"
#include "application/show_folders.hpp"
#include "application/show_poster.hpp"
#include "nfo/episode.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "publisher/embedded/source.hpp"
#include "publisher/web/source.hpp"

namespace application {

// What the write command does to the world besides calling the sources,
// passed in so that the per-argument steps can be run against scripted
// answers. The sources reach the network through the process-wide client.
struct WriteEffects {
  // True when `path` names any directory entry, a link to nothing included.
  std::function<bool(const std::string& path)> exists;
  // Nothing when `path` is a regular file (links followed); else why it is
  // no media file to write a document for: the error of stat(2), or "not a
  // regular file".
  std::function<platform::Status(const std::string& path)> media_file;
  // The media type the host's tables give for a lower-cased extension,
  // parsed; "" when there is none.
  std::function<std::string(const std::string& lower_ext)> media_type;
  // Replaces the file at `path` with `data` in one step.
  std::function<platform::Status(const std::string& path, std::string_view data)> write_file;
  // The longest file name, in bytes, that the directory `dir` takes.
  std::function<std::size_t(const std::string& dir)> name_max;
  platform::Logger* error = nullptr;  // not owned
  // What placing a media file's artwork beside it, and a show folder's
  // poster (with WriteOptions::art), does.
  ArtEffects art;
  PosterEffects posters;
};

// lstat(2), stat(2), the host's MIME tables, an atomic replace, the file
// system's name limit, the process-wide error logger and the system's art effects.
WriteEffects SystemWriteEffects();

// Turns each argument (web address, local HTML file, local media file) into
// a ".nfo" document, in order. Failures of one argument are logged on the
// error logger and the loop goes on; nothing is returned.
void writeCommand(const platform::Context& ctx, const std::vector<std::string>& args, bool replace,
                  platform::Logger& info);

enum class Existing { keep, replace };

// How a run treats its arguments; the defaults are the plain run.
struct WriteOptions {
  Existing existing = Existing::keep;
  // How web pages are read.
  publisher::web::Options web;
  // Arguments gathered at once; 1 is one after another.
  int jobs = 1;
  // How media files' tags are read.
  publisher::embedded::Options embedded;
  // A media file's ".info.json" (its download tool's record of the page) is
  // read, and when it is, the page is not fetched.
  bool sidecar = false;
  // With shows: media files whose names the media centres would not read as
  // their episodes are renamed with their season and episode in front.
  bool rename = false;
  // Each media file taken up gets its thumbnail beside it, whether its
  // document is written or kept; with show folders, each gets its poster.
  bool art = false;
  // Nothing is changed on disk: every line is printed as if it were.
  bool dry_run = false;
};

// What became of one argument.
enum class Outcome { written, existing, failed };

// What became of a run's arguments: documents written, documents already
// there (kept), and arguments that ended without a document for any other
// reason (each after its "[error]" line).
struct RunCount {
  int written = 0;
  int existing = 0;
  int failed = 0;

  void Add(Outcome outcome);
  bool operator==(const RunCount&) const = default;
};

// The same, with its effects given by the caller. With `shows`, each media
// file's record first takes what its name says (CompleteFromName), and its
// written document and each finished argument are reported to `shows`.
// With `options.jobs` above 1, up to that many arguments are gathered at
// once on threads of their own, and the lines, documents, reports and
// requests stay those of one argument after another (an address reached
// through an earlier argument's redirect aside). No argument is begun once
// `ctx` is done. Gives the count of the arguments taken up.
RunCount writeCommand(const platform::Context& ctx, const std::vector<std::string>& args,
                      const WriteOptions& options, platform::Logger& info, const WriteEffects& effects,
                      ShowFolders* shows = nullptr);

// What an argument is taken for.
enum class Kind { web, html, media, unknown };

// What to do with one argument, worked out before any source is called.
struct Decision {
  Kind kind = Kind::unknown;
  // Beside a local file; "" for a web address, which is named from the
  // episode title once the document is built.
  std::string output;
  // The media type of a local path ("" when none), for the unknown-kind line.
  std::string media_type;
  // The output of a local path exists and is kept: the argument ends here.
  bool skip = false;

  bool operator==(const Decision&) const = default;
};

// Classifies `arg`. For a local path the output is asked about first (only
// when `existing` is keep), so a skipped argument never consults the MIME
// tables; ".html" and ".htm" never do.
Decision Decide(const std::string& arg, Existing existing,
                const std::function<bool(const std::string&)>& exists,
                const std::function<std::string(const std::string&)>& media_type);

// The records of one argument, in the order the sources gave them, merged
// into one: the last is the base and the others fill its gaps from the
// second last backwards, so the first (the embedded tags of a media file)
// counts least; an episode number is taken only with its own season.
// `gathered` must not be empty.
nfo::EpisodeDetails MergeGathered(std::vector<nfo::EpisodeDetails> gathered);

// True for an argument that begins "http://" or "https://", in that case.
bool IsWebAddress(const std::string& arg);

// The extension of the last path element, from its last "." to the end;
// "" when that element has no ".".
std::string Extension(const std::string& arg);

// The path without the extension of its last element.
std::string WithoutExtension(const std::string& arg);

// The ".nfo" path beside a local file: the argument without its extension,
// then ".nfo".
std::string OutputPath(const std::string& arg);

// The kind of a local path from its lower-cased extension and media type.
Kind LocalKind(std::string_view lower_ext, std::string_view media_type);

// The kind of the local path `arg`, the MIME tables asked only when its
// extension needs them (".html" and ".htm" never do); its media type in
// `media_type_out`.
Kind LocalKindOf(const std::string& arg, const std::function<std::string(const std::string&)>& media_type,
                 std::string& media_type_out);

// True for a file name that the system's MIME tables (or our own list of
// media extensions) make a media file.
bool IsMediaName(const std::string& name);

// The file name for a web address's document: "untitled.nfo" for an empty
// title, else each character that is not a letter, a number, "-" or "_" (and
// each byte that is not valid UTF-8) replaced by "-", then ".nfo".
std::string FileNameFromTitle(const std::string& title);

// `name` (ending in ".nfo") when it has at most `name_max` bytes; otherwise its
// part before ".nfo" cut on a character boundary so that the whole fits.
std::string FitFileName(const std::string& name, std::size_t name_max);

}  // namespace application

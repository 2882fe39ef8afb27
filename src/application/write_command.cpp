#include "application/write_command.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "application/dry_run.hpp"
#include "application/fetch_turns.hpp"
#include "application/name_date.hpp"
#include "application/ordered_pool.hpp"
#include "nfo/document.hpp"
#include "nfo/episode.hpp"
#include "platform/fs.hpp"
#include "platform/http/url.hpp"
#include "platform/io.hpp"
#include "platform/mime/mime.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/unicode/unicode.hpp"
#include "publisher/embedded/source.hpp"
#include "publisher/sidecar/source.hpp"
#include "publisher/web/source.hpp"

namespace application {
namespace {

// Log lines may carry addresses given by the user or found in tags; their
// passwords never reach the terminal or a log file.
std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }
// An address known to be one is redacted as the URL parser reads it, so a
// password with blanks or quotes is hidden whole.
std::string QURL(const std::string& url) { return platform::text::Quote(platform::http::RedactURL(url)); }
std::string E(const platform::Error& e) { return platform::text::RedactPasswords(e.message); }

// Keeps the record a source gave, or logs its error as
// "[error] <source>: <argument>: <error>", the argument as `quoted_arg()`
// gives it (quoting is left until a line needs it); false on an error.
template <typename QuotedArg>
bool Keep(platform::Result<nfo::EpisodeDetails> r, std::string_view source, QuotedArg quoted_arg,
          std::vector<nfo::EpisodeDetails>& records, platform::Logger& error) {
  if (!r) {
    error.Print(fmt::format("[error] {}: {}: {}", source, quoted_arg(), E(r.error())));
    return false;
  }
  records.push_back(std::move(*r));
  return true;
}

// Where an argument gathered at once with others stands among them: its
// fetches wait for their turn. Absent one argument after another.
struct Turn {
  FetchTurns* turns = nullptr;
  std::size_t index = 0;
};

// Fetches the page at `url` for the argument, in its turn; false, with
// nothing logged, when the run was cancelled meanwhile.
template <typename QuotedArg>
bool FetchPage(const platform::Context& ctx, const std::string& url, QuotedArg quoted_arg,
               std::vector<nfo::EpisodeDetails>& records, platform::Logger& info, platform::Logger& error,
               const publisher::web::Options& web, const Turn& turn) {
  if (turn.turns && !turn.turns->AwaitAddress(ctx, turn.index, url)) return false;
  Keep(publisher::web::EpisodeWithURL(ctx, url, info, web), "URL", quoted_arg, records, error);
  if (turn.turns) turn.turns->Fetched(turn.index, url);
  return true;
}

// Keeps the sidecar's record when there is one; a sidecar that cannot be
// read is logged and the other sources go on as without it. False when no
// record was kept.
bool Keep(platform::Result<std::optional<nfo::EpisodeDetails>>& r, std::vector<nfo::EpisodeDetails>& records,
          platform::Logger& error, const std::string& quoted_arg) {
  if (!r) {
    error.Print(fmt::format("[error] Sidecar: {}: {}", quoted_arg, E(r.error())));
    return false;
  }
  if (!*r) return false;
  records.push_back(std::move(**r));
  return true;
}

// Nothing when the media file at `path` is a regular file (links
// followed); else why it is none.
platform::Status MediaFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return platform::Fail(platform::io::ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return platform::Fail("not a regular file");
  return {};
}

// The records the sources give for one argument, in the order they gave them.
std::vector<nfo::EpisodeDetails> Gather(const platform::Context& ctx, const std::string& arg,
                                        const Decision& decision, platform::Logger& info,
                                        platform::Logger& error, const WriteOptions& options,
                                        const Turn& turn = {}) {
  const publisher::web::Options& web = options.web;
  auto quoted = [&] { return Q(arg); };
  auto quoted_url = [&] { return QURL(arg); };
  std::vector<nfo::EpisodeDetails> records;
  bool record_unread = false;
  switch (decision.kind) {
    case Kind::web:
      if (info.Enabled()) info.Print("[arg] URL: " + QURL(arg));
      FetchPage(ctx, arg, quoted_url, records, info, error, web, turn);
      break;
    case Kind::html:
      if (info.Enabled()) info.Print("[arg] local html: " + Q(arg));
      Keep(publisher::web::EpisodeWithPath(ctx, arg, info, web), "HTML", quoted, records, error);
      break;
    case Kind::media: {
      if (info.Enabled()) info.Print("[arg] local media: " + Q(arg));
      bool tagged = Keep(publisher::embedded::EpisodeWithPath(ctx, arg, info, options.embedded), "Embedded",
                         quoted, records, error);
      // The record of a media file that is not there would make a document
      // beside nothing; the error above says why.
      if (!tagged && !MediaFile(arg)) break;
      // The sidecar is the download tool's record of the very page the tags
      // name: once read, fetching that page again adds nothing but a request.
      bool sidecar_read = false;
      if (options.sidecar) {
        auto record = publisher::sidecar::EpisodeWithMediaPath(ctx, arg, info);
        record_unread = !record;
        sidecar_read = Keep(record, records, error, Q(arg));
      }
      if (!tagged || sidecar_read) break;
      // Copy the addresses first: records grows while they are fetched.
      std::vector<std::string> urls;
      for (const auto& id : records.front().UniqueID) {
        if (id.Type == "url") urls.push_back(id.Value);
      }
      if (turn.turns) {
        turn.turns->Announce(turn.index, urls);
        // Skipped at its turn: what it gathers is dropped, and it must not
        // fetch what one argument after another never fetches.
        if (!turn.turns->AwaitOutput(ctx, turn.index)) break;
      }
      for (const auto& url : urls) {
        if (info.Enabled()) info.Print("[embedded] URL: " + QURL(url));
        // The error names the media file, the argument, not the address.
        if (!FetchPage(ctx, url, quoted, records, info, error, web, turn)) break;
      }
      break;
    }
    case Kind::unknown:
      error.Print(fmt::format("[error] Unknown: {}: {}", Q(arg), decision.media_type));
      break;
  }
  // A document holding no title would be kept by every later run, the
  // record mended or not: none is written until the record can be read.
  bool titled = std::any_of(records.begin(), records.end(),
                            [](const nfo::EpisodeDetails& r) { return !r.Title.empty(); });
  if (record_unread && !records.empty() && !titled) {
    error.Print(fmt::format("[error] Sidecar: {}: no title without its record; no document written", Q(arg)));
    records.clear();
  }
  return records;
}

// What became of one argument: its outcome, the path of the document
// written ("" when none was), and the media file's path once renamed.
struct Concluded {
  Outcome outcome = Outcome::failed;
  std::string path;
  // The record's thumbnail and show addresses, for the media file's art
  // ("" when none, or when the run places no art).
  std::string thumb;
  std::string show;
  std::string media;  // "" when it is the argument as given, not renamed
  // The media file was not there at its turn: it gets no art either.
  bool absent = false;
};

// True when both records name a season, and not the same one.
bool OtherSeasons(const nfo::EpisodeDetails& a, const nfo::EpisodeDetails& b) {
  bool a_named = a.Season != 0 || a.Specials;
  bool b_named = b.Season != 0 || b.Specials;
  return a_named && b_named && a.Season != b.Season;
}

// MergeGathered's merge, made in place in the last record, which it returns:
// the merged record is then never moved.
nfo::EpisodeDetails& MergeIntoLast(std::vector<nfo::EpisodeDetails>& gathered) {
  // The record gathered last (the last web page) is the base; the others
  // fill its gaps in reverse order, the embedded tags last.
  nfo::EpisodeDetails& base = gathered.back();
  for (std::size_t i = gathered.size() - 1; i > 0; --i) {
    nfo::EpisodeDetails& other = gathered[i - 1];
    // An episode number counts in its own source's season: beside another
    // one (a record's year, the tags' season 3 episode 7) it would name an
    // episode that is not this one.
    if (base.Episode == 0 && OtherSeasons(base, other)) other.Episode = 0;
    base.Merge(other);
  }
  return base;
}

// Merges what was gathered for one argument and writes its document.
Concluded Conclude(const std::string& given, const Decision& decision,
                   std::vector<nfo::EpisodeDetails> records, platform::Logger& info,
                   const WriteEffects& effects, ShowFolders* shows, const WriteOptions& options) {
  platform::Logger& error = *effects.error;
  // Asked at its turn, not when it was gathered: meanwhile another run may
  // have renamed it, or taken it away, and its document would then stand
  // beside nothing.
  if (decision.kind == Kind::media) {
    if (auto there = effects.media_file(given); !there) {
      // When nothing was gathered, the sources have said why.
      if (!records.empty()) error.Print(fmt::format("[error] media: {}: {}", Q(given), E(there.error())));
      Concluded absent;
      absent.absent = true;
      return absent;
    }
  }
  if (records.empty()) return {};
  std::size_t count = records.size();
  nfo::EpisodeDetails& episode = MergeIntoLast(records);
  // Only a run with art asks for these.
  std::string thumb, show;
  if (options.art) {
    thumb = episode.Thumb.empty() ? "" : RemoteThumb(episode.Thumb.front().Value);
    show = ShowAddress(episode);
  }
  // The media file's path once renamed, its document beside it; "" while it
  // is the argument as given.
  std::string renamed;
  if (shows && decision.kind == Kind::media) {
    CompleteFromName(given, episode);
    shows->Number(given, decision.output, episode, info);
    if (options.rename) renamed = shows->Rename(given, episode, options.dry_run, info);
    if (renamed == given) renamed.clear();
  }
  const std::string& arg = renamed.empty() ? given : renamed;
  if (count > 1 && info.Enabled()) info.Print(fmt::format("[nfo] merged {} sources", count));

  auto document = nfo::Document(episode);
  if (!document) {
    error.Print(fmt::format("[error] XML: {}: {}", Q(arg), E(document.error())));
    return {Outcome::failed, "", thumb, show, renamed};
  }

  std::string output = renamed.empty() ? decision.output : OutputPath(renamed);
  if (output.empty()) {
    output = FitFileName(FileNameFromTitle(episode.Title), effects.name_max("."));
    if (info.Enabled()) info.Print("[nfo] filename: " + platform::text::Quote(output));
  }

  auto written = effects.write_file(output, *document);
  if (!written) {
    error.Print(fmt::format("[error] write: {}: {}", Q(arg), E(written.error())));
    return {Outcome::failed, "", thumb, show, renamed};
  }
  if (info.Enabled()) info.Print("[nfo] wrote: " + platform::text::Quote(output));
  if (shows && decision.kind == Kind::media) shows->Written(arg, output, episode, info);
  return {Outcome::written, std::move(output), std::move(thumb), std::move(show), std::move(renamed)};
}

// A media file taken up gets its artwork once its document is written or
// kept (the kind of a kept one is only known from its name).
void Art(const platform::Context& ctx, const std::string& arg, const Decision& decision,
         const Concluded& done, const WriteOptions& options, platform::Logger& info,
         const WriteEffects& effects, ShowPosters* posters,
         std::optional<Prefetched> prefetched = std::nullopt,
         std::optional<std::string> kept_remote = std::nullopt) {
  if (!options.art || decision.kind == Kind::web || done.absent) return;
  std::string media_type;
  Kind kind = decision.skip ? LocalKindOf(arg, effects.media_type, media_type) : decision.kind;
  if (kind != Kind::media) return;
  // A renamed media file has its art, and its kept document, under its new name.
  const std::string& media = done.media.empty() ? arg : done.media;
  std::string kept = media == arg ? decision.output : OutputPath(media);
  ArtWrites writes = options.dry_run ? ArtWrites::none : ArtWrites::real;
  std::optional<ArtEffects> renamed;
  if (options.dry_run && media != arg) renamed = DryRunRenamedArtEffects(effects.art, arg, media);
  const ArtEffects& art = renamed ? *renamed : effects.art;
  // A kept document names the address its own run found. One read ahead of
  // the turn is not read again: nothing in this run rewrites a kept document
  // (a rename moves it whole), and the art beside the media file is looked
  // for again below whatever the address.
  std::string thumb = !decision.skip ? done.thumb
                      : kept_remote  ? *kept_remote
                                     : KeptThumb(media, kept, art).value_or("");
  WriteEpisodeArt(ctx, media, thumb, writes, info, *effects.error, art, std::move(prefetched));
  if (posters && decision.skip) {
    auto kept_show = [&] { return art.kept_show(kept); };
    posters->KeptEpisode(ctx, media, kept_show, writes, info, *effects.error);
  } else if (posters) {
    posters->Episode(ctx, media, done.show, writes, info, *effects.error);
  }
}

// Fetches a media file's thumbnail on a helper thread when its turn will
// need it, with the lines the fetch prints kept apart from the gathering's.
std::optional<Prefetched> Prefetch(const platform::Context& ctx, const std::string& arg,
                                   const Decision& decision, const std::vector<nfo::EpisodeDetails>& records,
                                   const WriteOptions& options, const ArtEffects& art, bool kept_media,
                                   platform::LineCapture& capture,
                                   std::vector<platform::CapturedLine>& gathered_lines,
                                   std::optional<std::string>& kept_remote) {
  gathered_lines = capture.Take();
  if (!options.art) return std::nullopt;
  std::string remote;
  if (decision.skip) {
    if (!kept_media) return std::nullopt;
    kept_remote = KeptThumb(arg, decision.output, art);
    remote = kept_remote.value_or("");
  } else {
    if (decision.kind != Kind::media || records.empty()) return std::nullopt;
    nfo::EpisodeDetails merged = MergeGathered(records);
    remote = merged.Thumb.empty() ? "" : RemoteThumb(merged.Thumb.front().Value);
  }
  if (!WouldFetch(arg, remote, art)) return std::nullopt;
  ArtWrites writes = options.dry_run ? ArtWrites::none : ArtWrites::real;
  Prefetched prefetched{art.fetch(ctx, remote, ThumbStem(arg), writes), {}};
  prefetched.lines = capture.Take();
  return prefetched;
}

// An argument whose document exists and is kept. A media file among them
// is still renamed with the numbers of that document.
Concluded Kept(const std::string& arg, const Decision& decision, const WriteOptions& options,
               platform::Logger& info, ShowFolders* shows) {
  if (info.Enabled()) info.Print("[nfo] already exists: " + decision.output);
  std::string media;
  if (shows && options.rename && decision.kind != Kind::web) {
    media = shows->RenameKept(arg, decision.output, options.dry_run, info);
    if (media == arg) media.clear();
  }
  return {Outcome::existing, "", "", "", std::move(media)};
}

Concluded WriteOne(const platform::Context& ctx, const std::string& arg, const WriteOptions& options,
                   platform::Logger& info, const WriteEffects& effects, ShowFolders* shows,
                   ShowPosters* posters) {
  Decision decision = Decide(arg, options.existing, effects.exists, effects.media_type);
  if (decision.skip) {
    Concluded kept = Kept(arg, decision, options, info, shows);
    Art(ctx, arg, decision, kept, options, info, effects, posters);
    return kept;
  }
  Concluded done = Conclude(arg, decision, Gather(ctx, arg, decision, info, *effects.error, options), info,
                            effects, shows, options);
  Art(ctx, arg, decision, done, options, info, effects, posters);
  return done;
}

// One argument gathered ahead of its turn, with the lines it printed.
struct Gathered {
  Decision decision;
  std::vector<nfo::EpisodeDetails> records;
  std::vector<platform::CapturedLine> lines;
  // The media file's thumbnail, fetched when its turn will want it.
  std::optional<Prefetched> art;
  // A kept document's thumbnail address, when the prefetch read it (nothing
  // beside the media file had a picture then), so that its turn does not
  // read the document again.
  std::optional<std::string> kept_remote;
};

// The arguments are gathered on `jobs` threads, but concluded here one
// after another in their order, each after the lines its gathering printed:
// what the user sees is what one argument after another gives. Each
// argument is decided again at its turn, since writing an earlier one may
// have made its output exist; when the decision changed, what was gathered
// is dropped and the argument done afresh.
RunCount WriteConcurrently(const platform::Context& ctx, const std::vector<std::string>& args,
                           const WriteOptions& options, platform::Logger& info, const WriteEffects& effects,
                           ShowFolders* shows, ShowPosters* posters) {
  RunCount count;
  const Existing existing = options.existing;
  // The effects are called on this thread only.
  std::vector<Decision> planned;
  planned.reserve(args.size());
  for (const auto& arg : args) planned.push_back(Decide(arg, existing, effects.exists, effects.media_type));
  // Which kept documents are media files' (their art may be fetched ahead),
  // asked here since the MIME tables are the main thread's.
  std::vector<bool> kept_media(args.size(), false);
  for (std::size_t i = 0; i < args.size() && options.art; ++i) {
    std::string media_type;
    kept_media[i] = planned[i].skip && LocalKindOf(args[i], effects.media_type, media_type) == Kind::media;
  }
  std::vector<FetchTurns::Planned> fetches(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (planned[i].skip) continue;
    if (planned[i].kind == Kind::web) fetches[i].address = args[i];
    fetches[i].media = planned[i].kind == Kind::media;
    fetches[i].output = planned[i].output;
  }
  // Web arguments write into the working folder.
  std::error_code no_folder;
  FetchTurns turns(fetches, existing == Existing::keep, std::filesystem::current_path(no_folder).string());

  std::function<Gathered(std::size_t)> gather = [&](std::size_t i) {
    Gathered g;
    g.decision = planned[i];
    platform::LineCapture capture;
    if (!g.decision.skip) {
      g.records = Gather(ctx, args[i], g.decision, info, *effects.error, options, Turn{&turns, i});
      turns.Finished(i);
    }
    g.art = Prefetch(ctx, args[i], g.decision, g.records, options, effects.art, kept_media[i], capture,
                     g.lines, g.kept_remote);
    return g;
  };
  std::function<void(std::size_t, Gathered)> conclude = [&](std::size_t i, Gathered g) {
    Decision now = Decide(args[i], existing, effects.exists, effects.media_type);
    Concluded done;
    if (now != g.decision) {
      done = WriteOne(ctx, args[i], options, info, effects, shows, posters);
    } else if (now.skip) {
      done = Kept(args[i], now, options, info, shows);
      Art(ctx, args[i], now, done, options, info, effects, posters, std::move(g.art),
          std::move(g.kept_remote));
    } else {
      platform::Replay(g.lines);
      done = Conclude(args[i], now, std::move(g.records), info, effects, shows, options);
      Art(ctx, args[i], now, done, options, info, effects, posters, std::move(g.art));
    }
    count.Add(done.outcome);
    turns.Concluded(i, done.path);
    if (shows) shows->Finished(i, info);
  };
  // Enough results may wait behind a slow argument to keep every thread
  // busy for a while; each is a record and a few lines.
  std::size_t window = 16 * static_cast<std::size_t>(options.jobs);
  RunOrdered(args.size(), options.jobs, window, ctx, gather, conclude);
  return count;
}

}  // namespace

bool IsWebAddress(const std::string& arg) {
  return arg.starts_with("http://") || arg.starts_with("https://");
}

namespace {

// Extension's answer, as a part of `arg`: each local argument is cut at it
// for its output path and its kind.
std::string_view ExtensionOf(std::string_view arg) {
  for (std::size_t i = arg.size(); i > 0; --i) {
    char c = arg[i - 1];
    if (c == '/') return {};
    if (c == '.') return arg.substr(i - 1);
  }
  return {};
}

}  // namespace

std::string Extension(const std::string& arg) { return std::string(ExtensionOf(arg)); }

std::string WithoutExtension(const std::string& arg) {
  return arg.substr(0, arg.size() - ExtensionOf(arg).size());
}

std::string OutputPath(const std::string& arg) {
  constexpr std::string_view kSuffix = ".nfo";
  std::string_view stem(arg.data(), arg.size() - ExtensionOf(arg).size());
  // Built in place: the stem alone would be copied again to take the suffix.
  std::string out;
  out.reserve(stem.size() + kSuffix.size());
  out.append(stem).append(kSuffix);
  return out;
}

Kind LocalKind(std::string_view lower_ext, std::string_view media_type) {
  if (media_type == "text/html" || lower_ext == ".html" || lower_ext == ".htm") return Kind::html;
  if (media_type.starts_with("video/") || lower_ext == ".mp4") return Kind::media;
  return Kind::unknown;
}

std::string FileNameFromTitle(const std::string& title) {
  if (title.empty()) return "untitled.nfo";
  std::string name;
  name.reserve(title.size() + 4);
  for (std::size_t i = 0; i < title.size();) {
    auto r = platform::unicode::Decode(title, i);
    if (r.valid && (platform::unicode::IsLetter(r.value) || platform::unicode::IsNumber(r.value) ||
                    r.value == '-' || r.value == '_')) {
      name.append(title, i, r.size);
    } else {
      name += '-';
    }
    i += r.size;
  }
  return name + ".nfo";
}

std::string FitFileName(const std::string& name, std::size_t name_max) {
  constexpr std::string_view kSuffix = ".nfo";
  if (name.size() <= name_max || name_max <= kSuffix.size() || !name.ends_with(kSuffix)) return name;
  std::string_view stem(name.data(), name.size() - kSuffix.size());
  return std::string(platform::unicode::PrefixWithin(stem, name_max - kSuffix.size())) + std::string(kSuffix);
}

namespace {

std::string SystemMediaType(const std::string& lower_ext) {
  return platform::mime::MediaTypeByExtension(lower_ext);
}

}  // namespace

WriteEffects SystemWriteEffects() {
  WriteEffects effects;
  // Any entry counts, a link to nothing included: writing through such a
  // link would create a file wherever it points.
  effects.exists = platform::fs::EntryExists;
  effects.media_file = MediaFile;
  effects.media_type = SystemMediaType;
  effects.write_file = platform::fs::WriteFileAtomic;
  effects.name_max = platform::fs::NameMax;
  effects.error = &platform::ErrorLog();
  effects.art = SystemArtEffects();
  effects.posters = SystemPosterEffects();
  return effects;
}

Decision Decide(const std::string& arg, Existing existing,
                const std::function<bool(const std::string&)>& exists,
                const std::function<std::string(const std::string&)>& media_type) {
  Decision decision;
  if (IsWebAddress(arg)) {
    decision.kind = Kind::web;
    return decision;
  }
  decision.output = OutputPath(arg);
  if (existing == Existing::keep && exists(decision.output)) {
    decision.skip = true;
    return decision;
  }
  decision.kind = LocalKindOf(arg, media_type, decision.media_type);
  return decision;
}

Kind LocalKindOf(const std::string& arg, const std::function<std::string(const std::string&)>& media_type,
                 std::string& media_type_out) {
  std::string lower_ext = platform::unicode::ToLower(ExtensionOf(arg));
  // The MIME tables are read only when a local path needs them; ".html"
  // and ".htm" are HTML whatever the tables say, so they never do.
  if (!lower_ext.empty() && lower_ext != ".html" && lower_ext != ".htm")
    media_type_out = media_type(lower_ext);
  return LocalKind(lower_ext, media_type_out);
}

bool IsMediaName(const std::string& name) {
  std::string ignored;
  return LocalKindOf(name, SystemMediaType, ignored) == Kind::media;
}

nfo::EpisodeDetails MergeGathered(std::vector<nfo::EpisodeDetails> gathered) {
  return std::move(MergeIntoLast(gathered));
}

void writeCommand(const platform::Context& ctx, const std::vector<std::string>& args, bool replace,
                  platform::Logger& info) {
  WriteOptions options;
  options.existing = replace ? Existing::replace : Existing::keep;
  writeCommand(ctx, args, options, info, SystemWriteEffects());
}

void RunCount::Add(Outcome outcome) {
  switch (outcome) {
    case Outcome::written:
      ++written;
      break;
    case Outcome::existing:
      ++existing;
      break;
    case Outcome::failed:
      ++failed;
      break;
  }
}

RunCount writeCommand(const platform::Context& ctx, const std::vector<std::string>& args,
                      const WriteOptions& options, platform::Logger& info, const WriteEffects& given,
                      ShowFolders* shows) {
  const WriteEffects effects = options.dry_run ? DryRunWriteEffects(given) : given;
  // Show folders get posters with the episodes' art.
  std::optional<ShowPosters> show_posters;
  if (options.art && shows) show_posters.emplace(effects.posters);
  ShowPosters* posters = show_posters ? &*show_posters : nullptr;
  if (options.jobs > 1) return WriteConcurrently(ctx, args, options, info, effects, shows, posters);
  RunCount count;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (ctx.Done()) break;
    count.Add(WriteOne(ctx, args[i], options, info, effects, shows, posters).outcome);
    if (shows) shows->Finished(i, info);
  }
  return count;
}

}  // namespace application

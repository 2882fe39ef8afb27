#include "application/startup.hpp"

#include <csignal>
#include <cstdlib>
#include <optional>

#include "application/core/flags.hpp"
#include "application/core/legal_notices.hpp"
#include "application/dry_run.hpp"
#include "application/fetch_stack.hpp"
#include "application/folder_walk.hpp"
#include "application/version.hpp"
#include "application/write_command.hpp"
#include "platform/cache/private_directory.hpp"
#include "platform/context.hpp"
#include "platform/flags/flag_set.hpp"
#include "platform/fs.hpp"
#include "platform/interrupt.hpp"
#include "platform/log.hpp"

namespace application {
namespace {

constexpr int kMaxJobs = 64;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string DefaultCacheDirectory() {
  std::string base = Env("XDG_CACHE_HOME");
  if (base.empty()) {
    std::string home = Env("HOME");
    if (!home.empty()) base = home + "/.cache";
  }
  if (base.empty()) {
    platform::ErrorLog().Print("[cache] neither $XDG_CACHE_HOME nor $HOME are defined");
    base = Env("TMPDIR");
    if (base.empty()) base = "/tmp";
  }
  return platform::fs::Clean(base + "/corvandel");
}

int Run(int argc, char** argv) {
  // A write past a file-size limit should be an error for that one file,
  // not a signal that ends the run; likewise a peer that closes a socket.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  std::string default_cache = DefaultCacheDirectory();

  platform::flags::InitCommandLine(argc > 0 ? argv[0] : "vantile");
  platform::flags::FlagSet& flag_set = platform::flags::CommandLine();
  std::string cache_dir;
  bool replace = false;
  bool quiet = false;
  flag_set.String(&cache_dir, "cache", default_cache, "Directory to cache http requests");
  flag_set.Bool(&replace, "replace", false, "Replace existing .nfo files");
  flag_set.Bool(&quiet, "quiet", false, "Quieten non-critical output.");
  bool tvshow = false;
  flag_set.Bool(&tvshow, "tvshow", false,
                "Write each show folder's tvshow.nfo and keep it current; hint at file names media centres "
                "cannot match");
  int jobs = 1;
  flag_set.Int(&jobs, "jobs", 1, 1, kMaxJobs, "Number of arguments to gather at once, from 1 to 64");
  bool recursive = false;
  flag_set.Bool(&recursive, "recursive", false,
                "Take each folder argument for the media files below it, in its sub-folders too");
  publisher::web::Options web;
  flag_set.Bool(&web.extended, "extended", false,
                "Read more page metadata: JSON-LD, the title element, legacy charsets, relative addresses; "
                "and more media tags");
  bool sidecar = false;
  flag_set.Bool(&sidecar, "sidecar", false,
                "Read a media file's .info.json from its download tool; pages are then not fetched");
  bool dry_run = false;
  flag_set.Bool(&dry_run, "dry-run", false,
                "Print what the run would write or rename, and change nothing on disk");
  bool rename = false;
  flag_set.Bool(&rename, "rename", false,
                "With -tvshow, put the season and episode in front of media file names that media centres "
                "would not read them from, with the files named alike");
  bool art = false;
  flag_set.Bool(
      &art, "art", false,
      "Place artwork beside the media: each file's <name>-thumb picture (from an image beside it, its "
      "cover or its thumbnail address) and, with -tvshow, each show's poster");

  auto notices = application::core::EmbeddedTree().Sub("legal-notices");
  if (!notices) {
    platform::ErrorLog().Print(notices.error().message);
    return 1;
  }

  application::core::Flags common;
  common.Version = std::string(Version());
  common.LegalNotices = *notices;
  if (auto r = common.Set(flag_set); !r) {
    platform::ErrorLog().Print(r.error().message);
    return 1;
  }

  flag_set.ParseOrExit(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

  if (auto r = common.Handle(flag_set); !r) {
    platform::ErrorLog().Print(r.error().message);
    return 1;
  }
  // Names come from a show's seasons and episodes, which only -tvshow
  // gives; on its own the flag would do nothing and say nothing.
  if (rename && !tvshow) {
    platform::ErrorLog().Print("-rename needs -tvshow");
    return 1;
  }

  platform::StreamLogger stdout_log(stdout, "vantile: ");
  platform::DiscardLogger discard;
  platform::Logger& info = quiet ? static_cast<platform::Logger&>(discard) : stdout_log;

  // A dry run reads the cache but never makes it: without the directory it
  // fetches every page, as the real run would into a new one.
  bool make_cache = !dry_run;
  if (make_cache) {
    if (auto r = platform::fs::MkdirAll(cache_dir, 0700); !r) {
      platform::ErrorLog().Print("[cache] " + r.error().message);
      return 1;
    }
  }
  // Whoever else can write to the directory could plant the pages this run
  // reads: one made by another user first (the fixed name under /tmp), or
  // one opened up to a group.
  if (make_cache || platform::fs::EntryExists(cache_dir)) {
    if (auto r = platform::cache::CheckPrivateDirectory(cache_dir); !r) {
      platform::ErrorLog().Print("[cache] " + r.error().message);
      return 1;
    }
  }

  InstallFetchStack(cache_dir, info, jobs,
                    dry_run ? platform::cache::DiskStore::Access::read_only
                            : platform::cache::DiskStore::Access::read_write);

  // With helper threads an interrupt must not end the process while one of
  // them writes a cache entry: it cancels the run instead, which winds down
  // (no argument begun, no document written after it) and then ends the
  // process by the same signal. One argument after another, the signal
  // keeps its usual action.
  // With -art, a picture is streamed into a temporary file while it is
  // fetched, which may take long: the same watch ends that run, so that no
  // such file is left behind and the signal need not wait for the transfer.
  bool watched = jobs > 1 || art;
  platform::Context ctx = watched ? platform::Context::WithCancel() : platform::Context::Background();
  std::optional<platform::InterruptWatch> watch;
  if (watched) watch.emplace(ctx);
  WriteEffects effects = SystemWriteEffects();
  // The arguments as given are used where the flag set keeps them: a copy
  // cost an allocation per argument.
  std::vector<std::string> expanded;
  int unreadable = 0;
  if (recursive) {
    expanded = ExpandFolders(ctx, flag_set.Args(), SystemWalkEffects(effects.media_type),
                             platform::ErrorLog(), unreadable);
  }
  const std::vector<std::string>& given = recursive ? expanded : flag_set.Args();
  std::optional<ShowFolders> shows;
  if (tvshow) {
    RenameEffects renames = rename ? SystemRenameEffects() : RenameEffects{};
    if (dry_run) {
      shows.emplace(given, DryRunShowNumberingEffects(SystemShowNumberingEffects()),
                    DryRunShowDocumentEffects(SystemShowDocumentEffects()), std::move(renames));
    } else {
      shows.emplace(given, SystemShowNumberingEffects(), SystemShowDocumentEffects(), std::move(renames));
    }
  }
  // A stopped run's renames are settled before anything is gathered, so
  // that each media file is taken up by the name it has after them.
  std::optional<std::vector<std::string>> settled;
  if (rename && shows) settled = shows->SettleFirst(given, dry_run, info);
  const std::vector<std::string>& args = settled ? *settled : given;
  WriteOptions options;
  options.existing = replace ? Existing::replace : Existing::keep;
  options.web = web;
  options.jobs = jobs;
  options.embedded.extended = web.extended;
  options.sidecar = sidecar;
  options.dry_run = dry_run;
  options.rename = rename;
  options.art = art;
  RunCount count = writeCommand(ctx, args, options, info, effects, shows ? &*shows : nullptr);
  // A long run over a library says at its end how it went; an interrupted
  // one has no end to report.
  if (recursive && !ctx.Done()) info.Print(RunLine(count, unreadable));
  if (watch) watch->EndAsInterrupted();
  return 0;
}

}  // namespace application

/*
 * Maps each run argument to a show folder and keeps that folder's state until its last argument is
 * finished, then writes or keeps its "tvshow.nfo". The constructor fixes every argument's folder
 * key and the index of each folder's last argument. Number, Rename, RenameKept and SettleFirst
 * each lock every show folder on their first use. Number and Moved read back and rename the show's
 * existing documents, and Written records what this run wrote. Finished then merges both sets by
 * document, lets PlanShowDocument choose, and drops the folder, which releases its lock.
 */
#include "application/show_folders.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "application/episode_hint.hpp"
#include "application/write_command.hpp"
#include "platform/fs.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/unicode/unicode.hpp"

namespace application {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The words that, with a number after them, name a season: Jellyfin's list,
// which takes in Kodi's "Season 1" and the British "Series 2".
constexpr std::string_view kSeasonWords[] = {"season",    "series",   "saison", "staffel",
                                             "temporada", "stagione", "sæson",  "сезон"};

bool IsSeparator(char c) { return c == ' ' || c == '.' || c == '_' || c == '-'; }

// `rest` is a season number (up to four digits, as in "Season 2009") and
// nothing after it but a parenthesised note such as a year.
bool IsSeasonNumber(std::string_view rest) {
  // Counts leading digits: "7 (2016)" has one digit, then the blanks are skipped and "(2016)"
  // starts with '(' and ends with ')', so it passes; "12a" leaves "a" and fails.
  std::size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  if (digits == 0 || digits > 4) return false;
  rest.remove_prefix(digits);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.empty() || (rest.front() == '(' && rest.back() == ')');
}

// Redacts passwords before quoting, so any path put in a log message is shown without them.
std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }

}  // namespace

bool IsSeasonFolderName(std::string_view name) {
  // Lower-cased first so that "SEASON 1", "Season 1" and "season 1" are all compared as one
  // spelling.
  std::string lower = platform::unicode::ToLower(name);
  std::string_view rest = lower;
  // Both media centres file specials as season 0 under this name.
  if (rest == "specials") return true;
  // Example: "S03" becomes "s03"; dropping the 's' leaves "03", which is all digits and at most
  // four long, so it is a season. "S12345" fails the length check.
  if (rest.size() >= 2 && rest.front() == 's' && IsDigit(rest[1])) {
    rest.remove_prefix(1);
    return std::all_of(rest.begin(), rest.end(), IsDigit) && rest.size() <= 4;
  }
  // Returns on the first word that "rest" starts with, so "Seasonal" strips "season", leaves "al",
  // and is rejected without trying the other words.
  for (std::string_view word : kSeasonWords) {
    if (!rest.starts_with(word)) continue;
    rest.remove_prefix(word.size());
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    return IsSeasonNumber(rest);
  }
  return false;
}

std::string ShowPrefix(const std::string& prefix) {
  // The season check goes through FolderName, which makes the path absolute, so a run started
  // inside "Season 1" with the prefix "" is still recognised.
  if (!IsSeasonFolderName(FolderName(prefix))) return prefix;
  std::string_view folder = prefix;
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  auto slash = folder.rfind('/');
  std::string_view last = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  // "Season 1/" spelled by name loses that name; a season folder reached as
  // "", "./" or "../" (the run started inside it) gains a "../".
  if (last.empty() || last == "." || last == "..") return prefix + "../";
  // Example: "Show/Season 1/" loses its trailing "/", the last "/" comes after "Show", and "Show/"
  // is returned; "Season 1/" has no other "/" and gives "".
  return std::string(folder.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
}

std::string FolderKey(const std::string& arg) {
  std::string prefix = ShowPrefix(FolderPrefix(arg));
  // Example: "a/x.mp4", "./a/y.mp4" and "a/Season 1/z.mp4" all reach the show prefix "a/" or
  // "./a/", and Clean turns each into one key; "" becomes ".".
  return platform::fs::Clean(prefix.empty() ? "." : prefix);
}

std::string FolderPrefix(const std::string& path) {
  auto slash = path.rfind('/');
  // "a/b/x.mp4" gives "a/b/"; "x.mp4" gives "".
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string FolderName(const std::string& prefix) {
  std::string folder = prefix.empty() ? "." : prefix;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  // When absolute fails, the relative spelling is cleaned instead; without any "/", rfind's npos
  // plus one is 0 and the whole string is returned. For "/", this returns "".
  std::string clean = platform::fs::Clean(ec ? folder : absolute.string());
  return clean.substr(clean.rfind('/') + 1);
}

ShowFolders::ShowFolders(const std::vector<std::string>& args, ShowNumberingEffects numbering,
                         ShowDocumentEffects documents, RenameEffects rename)
    : numbering_(std::move(numbering)), documents_(std::move(documents)) {
  // The renamer is built only when a move effect is given; every renaming method returns its
  // argument unchanged without it.
  if (rename.move) renamer_.emplace(std::move(rename), platform::ErrorLog());
  keys_.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsWebAddress(args[i])) {
      // Web addresses keep an empty key so that Finished passes over their index.
      keys_.emplace_back();
      continue;
    }
    keys_.push_back(FolderKey(args[i]));
    auto [it, added] = folders_.try_emplace(keys_.back());
    // Only a folder's first argument records its spelling, while "last" is overwritten each time,
    // so it ends at the folder's final argument index.
    if (added) it->second.first = ShowPrefix(FolderPrefix(args[i]));
    it->second.last = i;
  }
}

void ShowFolders::Number(const std::string& arg, const std::string& document, nfo::EpisodeDetails& episode,
                         platform::Logger& info) {
  // Without a show reader, episode numbers are left as the caller set them.
  if (!numbering_.read_show) return;
  // Locking comes before the read-back, so the documents are read while other runs are held off.
  LockShows(info);
  Folder& folder = folders_[FolderKey(arg)];
  // The show's documents are read once, at the folder's first numbered episode; later episodes are
  // numbered against what that first read and later Number calls hold.
  if (!folder.numbers) ReadBack(folder, ShowPrefix(FolderPrefix(arg)), true, info);
  Numbered numbered =
      folder.numbers->Number(DocumentKey(document), episode.Season, episode.Aired, episode.Episode);
  switch (numbered.note) {
    case Numbered::Note::none:
      break;
    case Numbered::Note::taken:
      if (!info.Enabled()) break;
      // Only the holder's file name, after its last "/", is printed.
      info.Print(fmt::format("[nfo] numbers: {} is season {} episode {}, as {} is; numbered by its date: {}",
                             Q(arg), episode.Season, episode.Episode,
                             Q(numbered.holder.substr(numbered.holder.rfind('/') + 1)), numbered.episode));
      break;
    case Numbered::Note::full:
      platform::ErrorLog().Print(fmt::format(
          "[error] numbers: {}: season {} already has 99 episodes aired on {}; written without a number",
          Q(arg), episode.Season, episode.Aired));
      break;
  }
  // Overwritten in every case, including when the season is full.
  episode.Episode = numbered.episode;
}

void ShowFolders::LockShows(platform::Logger& info) {
  if (locked_ || !numbering_.lock_shows) return;
  // Set before the call, so the locking is tried once per run even when it fails or returns fewer
  // locks.
  locked_ = true;
  std::vector<std::string> prefixes;
  // Example: key "a" is locked as "a/" and "." as "./"; "/" stays as it is.
  for (const auto& [key, folder] : folders_) prefixes.push_back(key == "/" ? key : key + "/");
  auto locks = numbering_.lock_shows(prefixes, info);
  std::size_t i = 0;
  // Both loops walk the same unchanged map, so locks[i] belongs to the i-th folder. Missing
  // entries leave the folder unlocked.
  for (auto& [key, folder] : folders_) folder.lock = i < locks.size() ? std::move(locks[i++]) : nullptr;
}

std::string ShowFolders::Rename(const std::string& arg, const nfo::EpisodeDetails& episode, bool dry_run,
                                platform::Logger& info) {
  if (!renamer_) return arg;
  LockShows(info);
  std::string renamed = renamer_->Rename(arg, episode.Season, episode.Episode, dry_run, info);
  Moved(arg, renamed, dry_run);
  return renamed;
}

std::string ShowFolders::RenameKept(const std::string& arg, const std::string& document, bool dry_run,
                                    platform::Logger& info) {
  if (!renamer_) return arg;
  LockShows(info);
  std::string renamed = renamer_->RenameKept(arg, document, dry_run, info);
  Moved(arg, renamed, dry_run);
  return renamed;
}

std::optional<std::vector<std::string>> ShowFolders::SettleFirst(const std::vector<std::string>& args,
                                                                 bool dry_run, platform::Logger& info) {
  // Nothing is locked when there is no journal to settle.
  if (!renamer_ || !renamer_->AnyJournal(args)) return std::nullopt;
  LockShows(info);
  return renamer_->SettleFirst(args, dry_run, info);
}

void ShowFolders::Moved(const std::string& from, const std::string& to, bool dry_run) {
  if (from == to) return;
  Folder& folder = folders_[FolderKey(from)];
  std::string document = DocumentKey(OutputPath(from));
  // Still under its old name on disk when the show is read back later.
  if (dry_run) folder.moved[document] = to;
  // After a real rename, documents read back later are already found under the new name, so only
  // entries read before the move need updating.
  if (!folder.shown) return;
  // The show's documents were read back before this one moved: it is the
  // same episode under its new name, not a second one.
  for (ShowEpisode& shown : *folder.shown) {
    if (shown.document != document) continue;
    shown.document = DocumentKey(OutputPath(to));
    shown.media = MediaCentrePath(to);
  }
}

void ShowFolders::Written(const std::string& arg, const std::string& document,
                          const nfo::EpisodeDetails& episode, platform::Logger& info) {
  std::string media = MediaCentrePath(arg);
  // EpisodeHint is called on the path as a media centre would see it.
  if (std::string hint = EpisodeHint(media, episode); !hint.empty()) {
    info.Print("[nfo] hint: " + Q(arg) + " " + hint);
  }
  // A rename later in the run takes the document with its media file.
  if (renamer_) renamer_->Created(document);
  Folder& folder = folders_[FolderKey(arg)];
  // The folder's prefix is taken from its first written episode's argument; Finished prefers it
  // over "first".
  if (folder.written.empty()) folder.prefix = ShowPrefix(FolderPrefix(arg));
  std::string key = DocumentKey(document);
  // Keyed by DocumentKey, so writing the same document again replaces the earlier entry.
  folder.written[key] = ShowEpisodeOf(episode, key, media);
}

void ShowFolders::ReadBack(Folder& folder, const std::string& prefix, bool numbers, platform::Logger& info) {
  // emplace replaces anything held before, so a folder is never read twice into the same
  // containers.
  if (numbers) folder.numbers.emplace();
  folder.shown.emplace();
  for (ReadEpisode& read : numbering_.read_show(prefix, info)) {
    if (auto moved = folder.moved.find(read.show.document); moved != folder.moved.end()) {
      // Both keys are renamed together, so numbering and the show merge treat the episode as the
      // same document under its new name.
      read.show.document = read.numbers.document = DocumentKey(OutputPath(moved->second));
      read.show.media = MediaCentrePath(moved->second);
    }
    if (numbers) folder.numbers->Add(read.numbers);
    folder.shown->push_back(std::move(read.show));
  }
}

std::vector<ShowEpisode> ShowFolders::Episodes(Folder& folder, const std::string& prefix,
                                               platform::Logger& info) {
  // A show none of whose episodes was numbered in this run is read now.
  if (!folder.shown && numbering_.read_show) ReadBack(folder, prefix, false, info);
  std::map<std::string, ShowEpisode> episodes;
  if (folder.shown) {
    // Keyed by document, so an episode appears once; the map's order puts the result in byte order
    // of document paths, which ShowFromEpisodes uses to break ties.
    for (ShowEpisode& shown : *folder.shown) episodes[shown.document] = std::move(shown);
  }
  // What this run wrote (or, in a dry run, would have written) wins.
  for (auto& [key, written] : folder.written) episodes[key] = std::move(written);
  std::vector<ShowEpisode> all;
  all.reserve(episodes.size());
  for (auto& [key, episode] : episodes) all.push_back(std::move(episode));
  return all;
}

void ShowFolders::Finished(std::size_t index, platform::Logger& info) {
  if (index >= keys_.size() || keys_[index].empty()) return;
  auto it = folders_.find(keys_[index]);
  if (it == folders_.end() || it->second.last != index) return;
  // The show's renames are over: their journals go.
  if (renamer_) {
    renamer_->CloseJournals(
        [&](const std::string& prefix) { return FolderKey(prefix + "-") == keys_[index]; });
  }
  Folder folder = std::move(it->second);
  // The Folder is moved out before erasing, and its lock lasts until this local copy goes out of
  // scope, which is after the write.
  folders_.erase(it);
  std::string prefix = folder.written.empty() ? folder.first : folder.prefix;
  std::vector<ShowEpisode> episodes = Episodes(folder, prefix, info);
  // A show with no episode documents gets no "tvshow.nfo".
  if (episodes.empty()) return;

  std::string path = prefix + "tvshow.nfo";
  ShowPlan plan = PlanShowDocument(episodes, FolderName(prefix), documents_.read(path));
  switch (plan.action) {
    case ShowPlan::Action::none:
      return;
    case ShowPlan::Action::keep:
      // Formatting is skipped when the info log is disabled.
      if (!info.Enabled()) return;
      info.Print(fmt::format("[nfo] tvshow: kept {} ({}); its episodes give {}; delete it to have it remade",
                             platform::text::Quote(path),
                             plan.mark == ShowMark::edited ? "edited since vantile wrote it"
                                                           : "not marked as written by vantile",
                             plan.differences));
      return;
    case ShowPlan::Action::write:
      break;
  }
  if (auto r = documents_.write(path, plan.document); !r) {
    platform::ErrorLog().Print(
        fmt::format("[error] write: {}: {}", Q(path), platform::text::RedactPasswords(r.error().message)));
    return;
  }
  info.Print("[nfo] tvshow: " + platform::text::Quote(path));
}

}  // namespace application

#include "application/show_folders.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "application/episode_hint.hpp"
#include "platform/fs.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "platform/unicode/unicode.hpp"

namespace application {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Dates in documents are written by our sources as year-month-day, so the
// earliest is also the smallest text; anything else is not compared.
bool IsDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && !IsDigit(s[i])) return false;
  }
  return true;
}

bool IsWebAddress(const std::string& arg) {
  return arg.starts_with("http://") || arg.starts_with("https://");
}

// Two spellings of one folder ("a/x.mp4", "./a/y.mp4") share its document,
// and so do the show folder and its season folders.
std::string FolderKey(const std::string& arg) {
  std::string prefix = ShowPrefix(FolderPrefix(arg));
  return platform::fs::Clean(prefix.empty() ? "." : prefix);
}

// The words that, with a number after them, name a season: Jellyfin's list,
// which takes in Kodi's "Season 1" and the British "Series 2".
constexpr std::string_view kSeasonWords[] = {"season",    "series",   "saison", "staffel",
                                             "temporada", "stagione", "sæson",  "сезон"};

bool IsSeparator(char c) { return c == ' ' || c == '.' || c == '_' || c == '-'; }

// `rest` is a season number (up to four digits, as in "Season 2009") and
// nothing after it but a parenthesised note such as a year.
bool IsSeasonNumber(std::string_view rest) {
  std::size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  if (digits == 0 || digits > 4) return false;
  rest.remove_prefix(digits);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.empty() || (rest.front() == '(' && rest.back() == ')');
}

std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }

}  // namespace

void ShowTally::Add(const nfo::EpisodeDetails& episode) {
  ++episodes;
  if (episode.ShowTitle && !episode.ShowTitle->Value.empty()) {
    const nfo::ShowTitle& show = *episode.ShowTitle;
    Title* found = nullptr;
    for (Title& t : titles) {
      if (t.value == show.Value) found = &t;
    }
    if (!found) found = &titles.emplace_back(Title{show.Value, "", 0});
    ++found->count;
    if (found->href.empty()) found->href = show.HRef;
  }
  if (IsDate(episode.Aired) && (earliest_aired.empty() || episode.Aired < earliest_aired)) {
    earliest_aired = episode.Aired;
  }
}

nfo::TVShow ShowTally::Show(const std::string& folder_name) const {
  const Title* best = nullptr;
  for (const Title& t : titles) {
    if (!best || t.count > best->count) best = &t;
  }
  nfo::TVShow show;
  show.title = best ? best->value : folder_name;
  if (best && !best->href.empty()) {
    nfo::UniqueID id;
    id.Type = "url";
    id.Value = best->href;
    show.unique_id.push_back(std::move(id));
  }
  if (!earliest_aired.empty()) {
    show.premiered = earliest_aired;
    show.year = std::stoi(earliest_aired.substr(0, 4));
  }
  return show;
}

bool IsSeasonFolderName(std::string_view name) {
  std::string lower = platform::unicode::ToLower(name);
  std::string_view rest = lower;
  // Both media centres file specials as season 0 under this name.
  if (rest == "specials") return true;
  if (rest.size() >= 2 && rest.front() == 's' && IsDigit(rest[1])) {
    rest.remove_prefix(1);
    return std::all_of(rest.begin(), rest.end(), IsDigit) && rest.size() <= 4;
  }
  for (std::string_view word : kSeasonWords) {
    if (!rest.starts_with(word)) continue;
    rest.remove_prefix(word.size());
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    return IsSeasonNumber(rest);
  }
  return false;
}

std::string ShowPrefix(const std::string& prefix) {
  if (!IsSeasonFolderName(FolderName(prefix))) return prefix;
  std::string_view folder = prefix;
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  auto slash = folder.rfind('/');
  std::string_view last = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  // "Season 1/" spelled by name loses that name; a season folder reached as
  // "", "./" or "../" (the run started inside it) gains a "../".
  if (last.empty() || last == "." || last == "..") return prefix + "../";
  return std::string(folder.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
}

std::string FolderPrefix(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string FolderName(const std::string& prefix) {
  std::string folder = prefix.empty() ? "." : prefix;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  std::string clean = platform::fs::Clean(ec ? folder : absolute.string());
  return clean.substr(clean.rfind('/') + 1);
}

ShowFolders::ShowFolders(const std::vector<std::string>& args, ShowNumberingEffects numbering,
                         RenameEffects rename)
    : numbering_(std::move(numbering)) {
  if (rename.move) renamer_.emplace(std::move(rename), platform::ErrorLog());
  keys_.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsWebAddress(args[i])) {
      keys_.emplace_back();
      continue;
    }
    keys_.push_back(FolderKey(args[i]));
    folders_[keys_.back()].last = i;
  }
}

void ShowFolders::Number(const std::string& arg, const std::string& document, nfo::EpisodeDetails& episode,
                         platform::Logger& info) {
  if (!numbering_.read_show) return;
  LockShows(info);
  Folder& folder = folders_[FolderKey(arg)];
  if (!folder.numbers) {
    folder.numbers.emplace();
    for (const ShownEpisode& shown : numbering_.read_show(ShowPrefix(FolderPrefix(arg)), info)) {
      folder.numbers->Add(shown);
    }
  }
  Numbered numbered =
      folder.numbers->Number(DocumentKey(document), episode.Season, episode.Aired, episode.Episode);
  switch (numbered.note) {
    case Numbered::Note::none:
      break;
    case Numbered::Note::taken:
      if (!info.Enabled()) break;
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
  episode.Episode = numbered.episode;
}

void ShowFolders::LockShows(platform::Logger& info) {
  if (locked_ || !numbering_.lock_shows) return;
  locked_ = true;
  std::vector<std::string> prefixes;
  for (const auto& [key, folder] : folders_) prefixes.push_back(key == "/" ? key : key + "/");
  auto locks = numbering_.lock_shows(prefixes, info);
  std::size_t i = 0;
  for (auto& [key, folder] : folders_) folder.lock = i < locks.size() ? std::move(locks[i++]) : nullptr;
}

std::string ShowFolders::Rename(const std::string& arg, const nfo::EpisodeDetails& episode, bool dry_run,
                                platform::Logger& info) {
  if (!renamer_) return arg;
  LockShows(info);
  return renamer_->Rename(arg, episode.Season, episode.Episode, dry_run, info);
}

std::string ShowFolders::RenameKept(const std::string& arg, const std::string& document, bool dry_run,
                                    platform::Logger& info) {
  if (!renamer_) return arg;
  LockShows(info);
  return renamer_->RenameKept(arg, document, dry_run, info);
}

void ShowFolders::Written(const std::string& arg, const nfo::EpisodeDetails& episode,
                          platform::Logger& info) {
  if (std::string hint = EpisodeHint(MediaCentrePath(arg), episode); !hint.empty()) {
    info.Print("[nfo] hint: " + Q(arg) + " " + hint);
  }
  Folder& folder = folders_[FolderKey(arg)];
  if (folder.tally.episodes == 0) folder.prefix = ShowPrefix(FolderPrefix(arg));
  folder.tally.Add(episode);
}

void ShowFolders::Finished(std::size_t index, platform::Logger& info) {
  if (index >= keys_.size() || keys_[index].empty()) return;
  auto it = folders_.find(keys_[index]);
  if (it == folders_.end() || it->second.last != index) return;
  Folder folder = std::move(it->second);
  folders_.erase(it);
  if (folder.tally.episodes == 0) return;

  std::string path = folder.prefix + "tvshow.nfo";
  // A show document is often written by hand or by the media centre itself;
  // whatever holds the name (even a dangling link) is left as it is.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return;
  std::string document = nfo::TVShowDocument(folder.tally.Show(FolderName(folder.prefix)));
  if (auto r = platform::fs::WriteFileAtomic(path, document); !r) {
    platform::ErrorLog().Print(
        fmt::format("[error] write: {}: {}", Q(path), platform::text::RedactPasswords(r.error().message)));
    return;
  }
  info.Print("[nfo] tvshow: " + platform::text::Quote(path));
}

}  // namespace application

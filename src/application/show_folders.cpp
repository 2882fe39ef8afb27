#include "application/show_folders.hpp"

#include <fmt/core.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "application/episode_hint.hpp"
#include "platform/fs.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"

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

// Two spellings of one folder ("a/x.mp4", "./a/y.mp4") share its document.
std::string FolderKey(const std::string& arg) {
  std::string prefix = FolderPrefix(arg);
  return platform::fs::Clean(prefix.empty() ? "." : prefix);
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

ShowFolders::ShowFolders(const std::vector<std::string>& args) {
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

void ShowFolders::Written(const std::string& arg, const nfo::EpisodeDetails& episode,
                          platform::Logger& info) {
  if (std::string hint = EpisodeHint(MediaCentrePath(arg), episode); !hint.empty()) {
    info.Print("[nfo] hint: " + Q(arg) + " " + hint);
  }
  Folder& folder = folders_[FolderKey(arg)];
  if (folder.tally.episodes == 0) folder.prefix = FolderPrefix(arg);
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

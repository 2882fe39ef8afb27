#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "application/write_command.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace application {

// One entry of a folder as the walk sees it: what the entry is, and for a
// symbolic link what it leads to.
struct FolderEntry {
  enum class Type { file, folder, link_to_file, link_to_folder, other };

  std::string name;
  Type type = Type::other;

  bool operator==(const FolderEntry&) const = default;
};

// The entries of one folder and, for loop detection, which folder it is.
struct FolderListing {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::vector<FolderEntry> entries;  // in any order
};

// What the walk does to the world, passed in so that its order and choices
// can be checked against scripted folders.
struct WalkEffects {
  // The entries of the folder at `path`, which is the folder argument
  // `root` or a folder below it that the walk found, spelled as `root`
  // joined with the names of the folders down to it; an error when it
  // cannot be read.
  std::function<platform::Result<FolderListing>(const std::string& root, const std::string& path)> list;
  // True when `path` names a folder, through links.
  std::function<bool(const std::string& path)> is_folder;
  // The media type the host's tables give for a lower-cased extension.
  std::function<std::string(const std::string& lower_ext)> media_type;
};

// readdir(3) with lstat(2) and stat(2) of each entry, and stat(2). A
// folder below an argument is opened from the argument without following
// links, and is remembered (platform::fs::RememberListed) so that what the
// run writes into it lands in the very folder listed.
WalkEffects SystemWalkEffects(std::function<std::string(const std::string&)> media_type);

// What the walk makes of one entry below a folder argument.
enum class Take { media, descend, pass };

// The choice for `entry`, a child of a folder whose entries' names are
// `siblings`: hidden names, links to folders, partial downloads and files
// that are not media are passed over; folders are descended into.
Take Choose(const FolderEntry& entry, const std::set<std::string>& siblings,
            const std::function<std::string(const std::string&)>& media_type);

// True for what a download tool leaves while it works: "X.part" and
// "X.ytdl" and the pieces of a fragmented "X.part" themselves, the file
// "X" beside either of them, and format pieces "N.f137.mp4" and temporary
// files "N.temp.mp4".
bool IsPartialDownload(const std::string& name, const std::set<std::string>& siblings);

// True when a folder holding these names asks media centres to leave it
// out: ".nomedia" or ".ignore".
bool IsIgnoredFolder(const std::set<std::string>& names);

// The run's arguments with each folder among them replaced by the media
// files below it, in byte order of their names, a folder's files before its
// sub-folders. Other arguments stay as they are. A folder that cannot be
// read is logged as "[error] Folder: <path>: <error>" and counted in
// `unreadable`; the walk goes on. Within one argument each folder is walked
// once (a listing's inode 0 means unknown). The walk stops early when `ctx`
// is done.
std::vector<std::string> ExpandFolders(const platform::Context& ctx, const std::vector<std::string>& args,
                                       const WalkEffects& effects, platform::Logger& error, int& unreadable);

// The closing line of a run over folders: "[run] 12 written, 3 already
// there, 1 failed", where the failed are the arguments that ended without a
// document and the folders that could not be read.
std::string RunLine(const RunCount& count, int unreadable);

}  // namespace application

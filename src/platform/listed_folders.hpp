#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace platform::fs {

// A folder found by listing the folders above it, below one the user named.
// Whoever may change that tree can swap such a folder for a symbolic link
// once it was listed; what the run then makes "in" it must not follow the
// link out of the tree.
struct ListedFolder {
  std::string root;                // the folder the user named, trusted as given
  std::vector<std::string> names;  // the folders below `root` down to this one
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Opens `root` as given (links followed: the user named it), then each of
// `names` below it in turn, none of them followed where it is a link;
// `last_flags` are added to O_DIRECTORY for the last (O_RDONLY to read it,
// O_PATH to make entries in it). Gives the descriptor; an error reads
// "<reason>", "replaced since it was listed" where a name is no folder.
Result<int> OpenBelow(const std::string& root, const std::vector<std::string>& names, int last_flags);

// Remembers, for the whole process, the folder spelled `path` as it was
// listed: every write of platform::fs into it, and each FolderReach of it,
// goes to that very folder or fails.
void RememberListed(const std::string& path, ListedFolder folder);

// The way into a folder to make, replace or rename entries in it. A folder
// remembered as listed is reached again from its root as it was listed and
// must still be the folder listed; it is then held open until this goes,
// and its entries are named through the held descriptor, so that a link put
// at its name (or at a parent's) meanwhile leads nowhere. Any other folder
// is the path as given.
class FolderReach {
 public:
  // `dir` spelled as the caller spells it ("" or "." for the working
  // folder). Errors read "<reason>" ("replaced since it was listed" for a
  // folder that is no longer the one listed).
  static Result<FolderReach> Of(const std::string& dir);

  FolderReach(FolderReach&& other) noexcept;
  FolderReach& operator=(FolderReach&& other) = delete;
  FolderReach(const FolderReach&) = delete;
  FolderReach& operator=(const FolderReach&) = delete;
  ~FolderReach();

  // `path`, an entry of the folder as the caller spells it, named through
  // the held folder; `path` itself where none is held.
  std::string Through(const std::string& path) const;
  // `text` (an error message naming what Through gave) with the held
  // folder's name spelled as the caller spelled the folder.
  std::string Spelled(std::string text) const;

 private:
  FolderReach(int fd, std::string dir, std::string held)
      : fd_(fd), dir_(std::move(dir)), held_(std::move(held)) {}

  int fd_ = -1;
  std::string dir_;   // as the caller spelled it
  std::string held_;  // the path the entries are named through
};

}  // namespace platform::fs

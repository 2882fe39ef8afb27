#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace platform::files {

// One file of a tree built into the executable: its slash-separated path
// ("dir/name.txt", no leading "/", no "." or ".." parts) and its bytes.
// Both views point at data that lives as long as the program.
struct FileEntry {
  std::string_view path;
  std::string_view data;
};

// What a walk reports for each entry.
struct DirEntry {
  std::string_view name;  // the last part of the path
  bool is_dir = false;
};

// A read-only tree of files. Directories exist by holding files. Paths are
// slash-separated and relative to the tree's root, which is ".". Copies are
// cheap and share the files.
class Tree {
 public:
  // Called once per entry with the entry's path from the walk's root; an
  // error stops the walk and is its result.
  using WalkFunc = std::function<Status(const std::string& path, const DirEntry& entry)>;

  // A tree of the given files; a file whose path is not valid, or that lies
  // where another file's directory would be, is left out.
  explicit Tree(std::span<const FileEntry> files);

  // The sub-tree rooted at directory `dir`. Fails with "sub <dir>: invalid
  // argument" for a malformed path, "sub <dir>: file does not exist"
  // (not_found) or "sub <dir>: not a directory".
  Result<Tree> Sub(std::string_view dir) const;

  // A reader over the file's bytes. Fails with "open <path>: invalid
  // argument", "open <path>: file does not exist" (not_found) or
  // "open <path>: is a directory".
  Result<std::unique_ptr<io::ReadCloser>> Open(std::string_view path) const;

  // The whole file, with the errors of Open.
  Result<std::string> ReadFile(std::string_view path) const;

  // Visits `root` and everything below it in lexical order: each
  // directory's entries sorted by name byte by byte, a directory's contents
  // right after the directory itself. Fails with Open's errors for a root
  // that is missing or malformed, or with the first error `fn` returns.
  Status Walk(std::string_view root, const WalkFunc& fn) const;

 private:
  struct Node {
    bool is_dir = true;
    std::string_view data;
    std::map<std::string, Node, std::less<>> children;
  };
  explicit Tree(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  Result<const Node*> Find(std::string_view op, std::string_view path) const;
  static Status WalkNode(const Node& node, const std::string& path, std::string_view name,
                         const WalkFunc& fn);

  std::shared_ptr<const Node> root_;
};

// True for a path a tree accepts: "." or slash-separated non-empty parts,
// none of them "." or "..".
bool ValidPath(std::string_view path);

}  // namespace platform::files

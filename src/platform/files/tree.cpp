/*
 * Builds an in-memory directory tree from a flat list of file entries and answers lookups on it.
 * The constructor splits each path at slashes into nested Node maps. Find walks paths the same way
 * and backs Sub, Open, ReadFile and Walk, which add the file-or-directory check and word the
 * errors. A sub-tree shares ownership of the whole tree through an aliasing shared_ptr, so every
 * node lives as long as any tree that uses it.
 */
#include "platform/files/tree.hpp"

#include <algorithm>
#include <cstring>

namespace platform::files {

namespace {

// Formats "<op> <path>: <reason>"; e.g. ("open", "a/b", "is a directory") gives "open a/b: is a
// directory".
Error PathError(std::string_view op, std::string_view path, std::string_view reason,
                ErrorKind kind = ErrorKind::other) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += reason;
  return MakeError(std::move(text), kind);
}

}  // namespace

// Checks each slash-separated part in turn; an empty part catches a leading, trailing or doubled
// slash, so "a//b" and "a/" fail while "a/b" passes.
bool ValidPath(std::string_view path) {
  if (path == ".") return true;
  for (;;) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

Tree::Tree(std::span<const FileEntry> files) {
  auto root = std::make_shared<Node>();
  for (const FileEntry& file : files) {
    // The root "." and malformed paths are dropped without error.
    if (file.path == "." || !ValidPath(file.path)) continue;
    Node* node = root.get();
    std::string_view rest = file.path;
    bool clash = false;
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
      // operator[] creates a missing directory node, since is_dir defaults to true; meeting a file
      // node here means the path runs through a file.
      node = &node->children[std::string(rest.substr(0, slash))];
      if (!node->is_dir) {
        clash = true;
        break;
      }
      rest.remove_prefix(slash + 1);
    }
    if (clash) continue;
    auto [it, added] = node->children.try_emplace(std::string(rest));
    if (!added) continue;  // the first of two files with one path wins
    it->second.is_dir = false;
    it->second.data = file.data;
  }
  root_ = std::move(root);
}

Result<const Tree::Node*> Tree::Find(std::string_view op, std::string_view path) const {
  if (!ValidPath(path)) return std::unexpected(PathError(op, path, "invalid argument"));
  const Node* node = root_.get();
  if (path == ".") return node;
  std::string_view rest = path;
  for (;;) {
    std::size_t slash = rest.find('/');
    auto it = node->children.find(rest.substr(0, slash));
    // A missing name, or a file with more path after it, is not_found; e.g. "a.txt/b" when a.txt
    // is a file.
    if (it == node->children.end() || (slash != std::string_view::npos && !it->second.is_dir)) {
      return std::unexpected(PathError(op, path, "file does not exist", ErrorKind::not_found));
    }
    node = &it->second;
    if (slash == std::string_view::npos) return node;
    rest.remove_prefix(slash + 1);
  }
}

Result<Tree> Tree::Sub(std::string_view dir) const {
  auto node = Find("sub", dir);
  if (!node) return std::unexpected(node.error());
  if (!(*node)->is_dir) return std::unexpected(PathError("sub", dir, "not a directory"));
  // The sub-tree shares ownership of the whole tree but points at its node.
  return Tree(std::shared_ptr<const Node>(root_, *node));
}

Result<std::unique_ptr<io::ReadCloser>> Tree::Open(std::string_view path) const {
  auto node = Find("open", path);
  if (!node) return std::unexpected(node.error());
  if ((*node)->is_dir) return std::unexpected(PathError("open", path, "is a directory"));
  return io::StringReader::View((*node)->data);
}

Result<std::string> Tree::ReadFile(std::string_view path) const {
  auto node = Find("open", path);
  if (!node) return std::unexpected(node.error());
  if ((*node)->is_dir) return std::unexpected(PathError("open", path, "is a directory"));
  return std::string((*node)->data);
}

Status Tree::WalkNode(const Node& node, const std::string& path, std::string_view name, const WalkFunc& fn) {
  if (auto status = fn(path, DirEntry{name, node.is_dir}); !status) return status;
  // std::map orders names byte by byte, which is the order a walk promises.
  for (const auto& [child_name, child] : node.children) {
    // Children of the root get bare names, so a walk from "." reports "a", not "./a".
    std::string child_path = path == "." ? child_name : path + "/" + child_name;
    if (auto status = WalkNode(child, child_path, child_name, fn); !status) return status;
  }
  return {};
}

Status Tree::Walk(std::string_view root, const WalkFunc& fn) const {
  auto node = Find("open", root);
  if (!node) return std::unexpected(node.error());
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name; "."
  // names itself.
  std::string_view name = root.substr(root.rfind('/') + 1);
  return WalkNode(**node, std::string(root), name, fn);
}

}  // namespace platform::files

/*
 * Tests the in-memory Tree file system built from a fixed list of path and content pairs. Walk
 * visits a root and everything under it, Sub gives a view rooted at a directory, and Open and
 * ReadFile read files. Each test compares exact error texts, so their wording is part of what is
 * checked.
 */
#include "platform/files/tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::files {
namespace {

// The entries are given out of order on purpose. "bad//path", "./dot" and "other.txt/under" (whose
// parent is a file) never show up in any walk below, so building the tree leaves them out.
const FileEntry kFiles[] = {
    {"top/b/two.txt", "2"},
    {"top/a.txt", "A"},
    {"top/b.txt", "B"},
    {"top/B/upper", "U"},
    {"top/b/one.txt", "1"},
    {"other.txt", "O"},
    {"other.txt/under", "clashes with the file"},
    {"bad//path", "left out"},
    {"./dot", "left out"},
};

// Each visit is recorded as the path, a "/" suffix for directories, a blank and the entry name:
// the root gives "./ ." and a file gives "top/a.txt a.txt". A failed walk adds one final "error: "
// line.
std::vector<std::string> WalkPaths(const Tree& tree, std::string_view root) {
  std::vector<std::string> seen;
  auto status = tree.Walk(root, [&](const std::string& path, const DirEntry& entry) {
    seen.push_back(path + (entry.is_dir ? "/" : "") + " " + std::string(entry.name));
    // A success status lets the walk go on.
    return Status();
  });
  if (!status) seen.push_back("error: " + status.error().message);
  return seen;
}

TEST(TreeTest, WalksInLexicalOrder) {
  Tree tree(kFiles);
  // Entries within a directory come in byte order, so "B" sorts before "a", and "b" sorts before
  // "b.txt". A directory's contents follow it directly, before its next sibling.
  EXPECT_EQ(WalkPaths(tree, "."),
            (std::vector<std::string>{"./ .", "other.txt other.txt", "top/ top", "top/B/ B",
                                      "top/B/upper upper", "top/a.txt a.txt", "top/b/ b",
                                      "top/b/one.txt one.txt", "top/b/two.txt two.txt", "top/b.txt b.txt"}));
  EXPECT_EQ(WalkPaths(tree, "top/b"),
            (std::vector<std::string>{"top/b/ b", "top/b/one.txt one.txt", "top/b/two.txt two.txt"}));
  // A root that is a file visits only that file.
  EXPECT_EQ(WalkPaths(tree, "top/a.txt"), (std::vector<std::string>{"top/a.txt a.txt"}));
  // A missing root yields only the error from opening it, under the op name "open".
  EXPECT_EQ(WalkPaths(tree, "nope"), (std::vector<std::string>{"error: open nope: file does not exist"}));

  auto sub = tree.Sub("top");
  ASSERT_TRUE(sub);
  // Inside the Sub view, paths are relative to "top", so that prefix is gone.
  EXPECT_EQ(WalkPaths(*sub, "b"),
            (std::vector<std::string>{"b/ b", "b/one.txt one.txt", "b/two.txt two.txt"}));
}

TEST(TreeTest, WalkStopsAtTheFirstError) {
  Tree tree(kFiles);
  std::vector<std::string> seen;
  auto status = tree.Walk(".", [&](const std::string& path, const DirEntry&) -> Status {
    seen.push_back(path);
    // Failing at "top/B" ends the walk at once. Its child "upper" and every later sibling go
    // unvisited, and Walk returns the callback's own error unchanged.
    if (path == "top/B") return Fail("stop here");
    return {};
  });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "stop here");
  EXPECT_EQ(seen, (std::vector<std::string>{".", "other.txt", "top", "top/B"}));
}

TEST(TreeTest, SubAndOpenReportBadPaths) {
  Tree tree(kFiles);
  auto sub = tree.Sub("top");
  ASSERT_TRUE(sub);
  auto same = sub->Sub(".");
  ASSERT_TRUE(same);
  // Sub(".") gives a view equal to the one it was called on.
  EXPECT_EQ(*same->ReadFile("b/two.txt"), "2");
  auto nested = sub->Sub("b");
  ASSERT_TRUE(nested);
  EXPECT_EQ(*nested->ReadFile("one.txt"), "1");

  auto file = sub->Open("a.txt");
  ASSERT_TRUE(file);
  char buf[8];
  // Read fills at most the buffer and returns the byte count. The one-byte file gives 1, then 0 at
  // its end.
  EXPECT_EQ(*(*file)->Read(buf), 1u);
  EXPECT_EQ(buf[0], 'A');
  EXPECT_EQ(*(*file)->Read(buf), 0u);

  struct Case {
    std::string op, path, error;
  };
  // Rooted paths, empty paths, trailing slashes and "." or ".." elements are invalid arguments.
  // Opening a directory, including ".", is its own error.
  const Case cases[] = {
      {"sub", "nope", "sub nope: file does not exist"},
      {"sub", "a.txt", "sub a.txt: not a directory"},
      {"sub", "b/", "sub b/: invalid argument"},
      {"sub", "../top", "sub ../top: invalid argument"},
      {"open", "b", "open b: is a directory"},
      {"open", ".", "open .: is a directory"},
      {"open", "a.txt/x", "open a.txt/x: file does not exist"},
      {"open", "/a.txt", "open /a.txt: invalid argument"},
      {"open", "", "open : invalid argument"},
      {"open", "b/./one.txt", "open b/./one.txt: invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + c.path);
    Error error;
    if (c.op == "sub") {
      auto r = sub->Sub(c.path);
      ASSERT_FALSE(r);
      error = r.error();
    } else {
      auto r = sub->Open(c.path);
      ASSERT_FALSE(r);
      error = r.error();
      // ReadFile fails with the very text Open gives, including the "open" op name.
      EXPECT_EQ(sub->ReadFile(c.path).error().message, c.error);
    }
    EXPECT_EQ(error.message, c.error);
    // Only the "file does not exist" errors carry the not_found kind. "a.txt/x" is one of them,
    // since a file has no children.
    EXPECT_EQ(Is(error, ErrorKind::not_found), c.error.ends_with("file does not exist"));
  }
}

}  // namespace
}  // namespace platform::files

#include "application/core/legal_notices.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "application/core/flags.hpp"

namespace application::core {
namespace {

std::string WrittenBy(const platform::files::Tree& tree, platform::Status* status) {
  std::FILE* out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  *status = WriteLegalNotices(tree, out);
  std::string text;
  std::rewind(out);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  return text;
}

TEST(LegalNoticesTest, WritesFilesInWalkOrder) {
  static const platform::files::FileEntry kFiles[] = {
      {"legal-notices/zlib/LICENSE", "z\n"},   {"legal-notices/a.txt", "dot"},
      {"legal-notices/a-b/LICENSE", "dash\n"}, {"legal-notices/a/LICENSE", "slash\n"},
      {"legal-notices/LICENSE.txt", "own\n"},  {"legal-notices/a/empty", ""},
      {"elsewhere.txt", "not shown"},
  };
  auto notices = platform::files::Tree(kFiles).Sub("legal-notices");
  ASSERT_TRUE(notices);
  platform::Status status;
  EXPECT_EQ(WrittenBy(*notices, &status),
            "# LICENSE.txt\n\nown\n\n"
            "# a/LICENSE\n\nslash\n\n"
            "# a/empty\n\n\n"
            "# a-b/LICENSE\n\ndash\n\n"
            "# a.txt\n\ndot\n"
            "# zlib/LICENSE\n\nz\n\n");
  EXPECT_TRUE(status);
}

TEST(LegalNoticesTest, EmbeddedTreeHoldsOwnNoticeAndOneLicencePerLibrary) {
  auto notices = EmbeddedTree().Sub("legal-notices");
  ASSERT_TRUE(notices);
  std::vector<std::string> files;
  std::vector<std::string> libraries;
  ASSERT_TRUE(notices->Walk(".", [&](const std::string& path, const platform::files::DirEntry& e) {
    if (e.is_dir && path != ".") libraries.push_back(path);
    if (!e.is_dir) files.push_back(path);
    return platform::Status();
  }));
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front(), "LICENSE.txt");
  auto own = notices->ReadFile("LICENSE.txt");
  ASSERT_TRUE(own);
  EXPECT_NE(own->find("Copyright (c) 2026 The vantile developers"), std::string::npos);
  EXPECT_NE(own->find("endorsement"), std::string::npos);
  for (const std::string& library : libraries) {
    SCOPED_TRACE(library);
    auto licence = notices->ReadFile(library + "/LICENSE");
    ASSERT_TRUE(licence);
    EXPECT_GT(licence->size(), 100u);
  }
}

}  // namespace
}  // namespace application::core

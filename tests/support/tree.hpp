#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// Every path below `dir`, relative to it and sorted, links not followed and
// the cache left out; folders end in "/".
inline std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = it->path().lexically_relative(dir).string();
    if (rel == ".cache" || rel.starts_with(".cache/")) continue;
    out.push_back(it->is_directory(ec) && !it->is_symlink(ec) ? rel + "/" : rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace testing_support

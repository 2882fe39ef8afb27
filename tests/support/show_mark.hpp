#pragma once

#include <string>

#include "platform/cache/entry.hpp"

namespace testing_support {

// A show document as vantile writes its own: `plain` (declaration line
// first) with a comment after that line holding the SHA-256 of `plain`.
inline std::string Marked(std::string plain) {
  std::string mark = "<!-- vantile sha256:" + platform::cache::Sha256Hex(plain) + " -->\n";
  return plain.insert(plain.find('\n') + 1, mark);
}

}  // namespace testing_support

#pragma once

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace testing_support {

// Options that run the binary inside `dir`, its cache default below it.
inline RunOptions In(const TempDir& dir) {
  RunOptions o;
  o.cwd = dir.path();
  return o;
}

}  // namespace testing_support

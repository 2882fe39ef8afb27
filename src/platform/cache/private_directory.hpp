#pragma once

#include <string>

#include "platform/error.hpp"

namespace platform::cache {

// Whether the directory `dir` may hold this user's cache: a directory owned
// by the effective user that neither group nor others may write to. Anyone
// else who can put files there could plant the pages a run reads. The error
// names the directory and what is wrong with it.
Status CheckPrivateDirectory(const std::string& dir);

// The same check on the directory open as `fd` (found at `dir`).
Status CheckPrivateDirectory(int fd, const std::string& dir);

}  // namespace platform::cache

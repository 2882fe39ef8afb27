#pragma once

#include <span>

#include "platform/files/tree.hpp"

namespace application::core {

// The files built into the program from the repository's legal-notices
// folder, with paths that begin "legal-notices/". Generated at build time.
std::span<const platform::files::FileEntry> EmbeddedFiles();

// The tree of EmbeddedFiles(); its top folder is "legal-notices".
const platform::files::Tree& EmbeddedTree();

}  // namespace application::core

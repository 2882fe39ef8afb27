/*
 * Builds the embedded notices' tree once, on first use, and shares it.
 */
#include "application/core/legal_notices.hpp"

namespace application::core {

const platform::files::Tree& EmbeddedTree() {
  static const platform::files::Tree tree(EmbeddedFiles());
  return tree;
}

}  // namespace application::core

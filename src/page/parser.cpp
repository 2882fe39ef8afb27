#include "page/parser.hpp"

namespace page {

ParseResult Parse(platform::io::Reader&) {
  return {std::make_unique<Page>(), platform::MakeError("unexpected EOF")};
}

}  // namespace page

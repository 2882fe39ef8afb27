#pragma once

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace publisher::embedded {

// Parses `text` as an RFC 3986 URI and writes it back with its scheme in
// lower case and everything else, the host included, as written. Fails when
// the text is not a URI (blanks and raw non-ASCII bytes among others), with
// a message such as `parse "http://a b": invalid character " " at offset 8`.
platform::Result<std::string> CanonicalURL(std::string_view text);

}  // namespace publisher::embedded

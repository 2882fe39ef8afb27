#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Replaces the password of every URL in `text` ("scheme://user:secret@host")
// with "xxxxx", so addresses can be logged without leaking credentials.
// Text that holds no such URL comes back unchanged.
std::string RedactPasswords(std::string_view text);

}  // namespace platform::text

#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Writes `s` as a double-quoted string with escapes: \" and \\, the short
// escapes \a \b \f \n \r \t \v, \xHH for other control bytes and for each
// byte that is not valid UTF-8, \uHHHH or \UHHHHHHHH for other characters
// that are not printable. Printable characters are written as they are.
std::string Quote(std::string_view s);

}  // namespace platform::text

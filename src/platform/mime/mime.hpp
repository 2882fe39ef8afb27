#pragma once

#include <string>
#include <string_view>

namespace platform::mime {

// The MIME type the host's tables give for `ext`, a lower-cased extension
// with its dot (".html"); "" when no table knows it. The tables are read on
// the first call: the shared MIME database's globs2 first, /etc/mime.types
// for extensions it lacks.
std::string TypeByExtension(std::string_view ext);

// The media type of a Content-Type-like text: the part before any ";",
// trimmed of blanks and lower-cased; "" when that is not type "/" subtype
// with both parts tokens.
std::string ParseMediaType(std::string_view text);

// ParseMediaType of TypeByExtension(ext), worked out once per extension
// until the tables are loaded again.
const std::string& MediaTypeByExtension(std::string_view ext);

// Replaces the tables with those read from the given globs2 and mime.types
// files (tests); a file that cannot be read counts as an empty table.
void LoadTables(const std::string& globs2_path, const std::string& mime_types_path);

}  // namespace platform::mime

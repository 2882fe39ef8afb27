#pragma once

#include <string_view>

namespace application {

// True when a media file's name carries what media centres match episodes
// by: a season and episode key ("S" digits, then "E" digits, in either letter
// case, with blanks, ".", "_", "-" or "x" allowed between them) or a date of
// four, two and two digits joined by "-" or ".". Anywhere in the name.
bool NameHasEpisodeKey(std::string_view name);

}  // namespace application

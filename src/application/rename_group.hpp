#pragma once

#include <string_view>

namespace application {

// True when a file named the media file's stem followed by `suffix` is one
// of the files that belong to that video and move with it: what media
// centres read beside it and what a download tool writes per video.
//   ".nfo", ".info.json", ".description", ".annotations.xml",
//   ".live_chat.json", ".url", ".webloc", ".desktop";
//   ".<image ext>" and ".<id>.<image ext>" (one of all thumbnails);
//   ".<subtitle ext>" and ".<lang>.<subtitle ext>";
//   "-thumb.<anything>".
// Extensions are matched without regard to case; <lang> and <id> are one
// word of letters, digits, "-" and "_". Anything else (another download's
// pieces "N.f137.mp4.part", another video's record "N.Cut.info.json", its
// media "N.Cut.mp4") is no member.
bool IsGroupSuffix(std::string_view suffix);

}  // namespace application

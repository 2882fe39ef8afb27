#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace application {

// One entry of a folder renamed within it.
struct RenamePair {
  std::string from;
  std::string to;

  bool operator==(const RenamePair&) const = default;
};

// How a rename that never replaces went.
struct MoveStatus {
  enum class Kind {
    moved,
    exists,       // the new name is taken
    unsupported,  // the file system cannot rename without replacing
    failed,
  };
  Kind kind = Kind::moved;
  std::string reason;  // for a failure: the system's words
};

// The name of the journal a group's renames leave in their folder while they
// last. Hidden, and no media file's group: a stem is never empty.
inline constexpr std::string_view kRenameJournal = ".vantile-rename";

// The journal of a group's moves: a header line, then each name from and
// to, each ended by a NUL byte (the one byte, beside "/", that no name
// holds).
std::string EncodeJournal(const std::vector<RenamePair>& moves);

// The moves of a journal; nothing for bytes that are not one.
std::optional<std::vector<RenamePair>> DecodeJournal(std::string_view bytes);

// What to do with the journal a stopped run left, given the names now in
// its folder. Each move stands either not done (its old name there, the new
// one not) or done (the other way round): the moves not done are done, and
// should one of them fail, the done ones are undone. A move in neither
// state (both names there, or neither) means the folder was changed since:
// nothing is touched.
struct JournalPlan {
  bool settles = true;
  std::vector<RenamePair> to_do;  // in the journal's order
  std::vector<RenamePair> done;   // in the journal's order
};
JournalPlan PlanJournal(const std::vector<RenamePair>& moves, const std::set<std::string>& names);

}  // namespace application

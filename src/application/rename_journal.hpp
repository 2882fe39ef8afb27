#pragma once

#include <cstddef>
#include <functional>
#include <optional>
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

// The name of the journal a run's renames leave in their folder while they
// last. Hidden, and no media file's group: a stem is never empty.
inline constexpr std::string_view kRenameJournal = ".vantile-rename";

// The most a journal is read: a run starts its folder's journal afresh
// before it would pass half of this, so every journal a run leaves fits.
inline constexpr std::size_t kJournalMaxBytes = std::size_t{64} << 20;

// A group of moves as the journal holds it, with how it ended: `done` once
// every move was made, `back` once those made were moved back, `none` while
// it is under way (or when the run stopped in the middle of it).
struct JournalGroup {
  enum class Mark { none, done, back };
  std::vector<RenamePair> moves;
  Mark mark = Mark::none;

  bool operator==(const JournalGroup&) const = default;
};

// A folder's journal is its header followed by a record per group, each
// appended (and flushed to the disk) before the group's first move, and
// then the group's mark. Every name, count and mark ends in a NUL byte (the
// one byte, beside "/", that no name holds).
std::string JournalHeader();
std::string EncodeGroup(const std::vector<RenamePair>& moves);
std::string EncodeMark(JournalGroup::Mark mark);

// A journal of one group under way: the header and its record.
std::string EncodeJournal(const std::vector<RenamePair>& moves);

// The groups of a journal; nothing for bytes that are not one. A record
// cut short at the end (the power went while it was appended, before any of
// its moves) is no group. Only the last group may be unmarked: a run
// settles each group before it begins the next. Journals of one group
// without marks, as earlier versions wrote them, are read too.
std::optional<std::vector<JournalGroup>> DecodeJournal(std::string_view bytes);

// What to do with a group of a journal a stopped run left, given the names
// now in its folder. Each move stands either not done (its old name there,
// the new one not) or done (the other way round): the moves not done are
// done, and should one of them fail, the done ones are undone. A move in
// neither state (both names there, or neither) means the folder was changed
// since: nothing is touched.
struct JournalPlan {
  bool settles = true;
  std::vector<RenamePair> to_do;  // in the journal's order
  std::vector<RenamePair> done;   // in the journal's order
};
JournalPlan PlanJournal(const std::vector<RenamePair>& moves,
                        const std::function<bool(const std::string& name)>& exists);

}  // namespace application

#include "application/rename_journal.hpp"

#include <algorithm>
#include <charconv>

namespace application {
namespace {

constexpr std::string_view kHeader = "vantile rename journal 2\n";
// Earlier versions journaled one group at a time, without marks.
constexpr std::string_view kOneGroupHeader = "vantile rename journal 1\n";

constexpr std::string_view kGroup = "group";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kDone = "done";
constexpr std::string_view kBack = "back";

// Only names within the folder: a journal pointing elsewhere is no journal
// of ours.
bool IsName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The NUL-ended fields of `bytes`; bytes after the last NUL (a field cut
// short) are left out.
std::vector<std::string_view> Fields(std::string_view bytes) {
  std::vector<std::string_view> fields;
  while (true) {
    auto end = bytes.find('\0');
    if (end == std::string_view::npos) break;
    fields.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return fields;
}

std::optional<std::vector<JournalGroup>> DecodeOneGroup(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() != '\0') return std::nullopt;
  std::vector<std::string_view> names = Fields(bytes);
  if (names.empty() || names.size() % 2 != 0) return std::nullopt;
  JournalGroup group;
  for (std::size_t i = 0; i < names.size(); i += 2) {
    if (!IsName(names[i]) || !IsName(names[i + 1])) return std::nullopt;
    group.moves.push_back({std::string(names[i]), std::string(names[i + 1])});
  }
  return std::vector<JournalGroup>{std::move(group)};
}

}  // namespace

std::string JournalHeader() { return std::string(kHeader); }

std::string EncodeGroup(const std::vector<RenamePair>& moves) {
  std::string bytes(kGroup);
  bytes += '\0';
  bytes += std::to_string(moves.size());
  bytes += '\0';
  for (const RenamePair& move : moves) {
    bytes += move.from;
    bytes += '\0';
    bytes += move.to;
    bytes += '\0';
  }
  bytes += kEnd;
  bytes += '\0';
  return bytes;
}

std::string EncodeMark(JournalGroup::Mark mark) {
  std::string bytes(mark == JournalGroup::Mark::back ? kBack : kDone);
  bytes += '\0';
  return bytes;
}

std::string EncodeJournal(const std::vector<RenamePair>& moves) {
  return JournalHeader() + EncodeGroup(moves);
}

std::optional<std::vector<JournalGroup>> DecodeJournal(std::string_view bytes) {
  if (bytes.starts_with(kOneGroupHeader)) return DecodeOneGroup(bytes.substr(kOneGroupHeader.size()));
  if (!bytes.starts_with(kHeader)) return std::nullopt;
  bytes.remove_prefix(kHeader.size());
  // The file may hold NUL bytes beyond what was written (room kept ahead
  // for the records to come): the first of them ends the last field. No
  // field is empty, so a NUL that starts one is such room, and nothing but
  // NULs may follow it.
  auto last = bytes.find_last_not_of('\0');
  bytes =
      last == std::string_view::npos ? std::string_view() : bytes.substr(0, std::min(last + 2, bytes.size()));
  std::vector<std::string_view> fields = Fields(bytes);
  std::vector<JournalGroup> groups;
  std::size_t i = 0;
  while (i < fields.size()) {
    std::string_view field = fields[i++];
    if (field == kDone || field == kBack) {
      if (groups.empty() || groups.back().mark != JournalGroup::Mark::none) return std::nullopt;
      groups.back().mark = field == kDone ? JournalGroup::Mark::done : JournalGroup::Mark::back;
      continue;
    }
    if (field != kGroup) return std::nullopt;
    if (!groups.empty() && groups.back().mark == JournalGroup::Mark::none) return std::nullopt;
    // The record of the group under way when the power went may be cut
    // short: none of its moves was made.
    if (i == fields.size()) break;
    std::string_view count = fields[i++];
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (ec != std::errc() || end != count.data() + count.size() || n == 0 || count.starts_with('0')) {
      return std::nullopt;
    }
    // A record is whole only with its end: a write cut short may leave a
    // name cut short before the room kept ahead.
    std::size_t left = fields.size() - i;
    if (n > left / 2 || left == 2 * n) {
      // Short of names or of its end: only the last record can be, and
      // then it is cut.
      for (std::size_t k = i; k < fields.size(); ++k) {
        if (!IsName(fields[k])) return std::nullopt;
      }
      break;
    }
    JournalGroup group;
    for (std::size_t k = 0; k < n; ++k, i += 2) {
      if (!IsName(fields[i]) || !IsName(fields[i + 1])) return std::nullopt;
      group.moves.push_back({std::string(fields[i]), std::string(fields[i + 1])});
    }
    if (fields[i++] != kEnd) return std::nullopt;
    groups.push_back(std::move(group));
  }
  return groups;
}

JournalPlan PlanJournal(const std::vector<RenamePair>& moves,
                        const std::function<bool(const std::string& name)>& exists) {
  JournalPlan plan;
  for (const RenamePair& move : moves) {
    bool from = exists(move.from);
    bool to = exists(move.to);
    if (from == to) {
      plan.settles = false;
      plan.to_do.clear();
      plan.done.clear();
      return plan;
    }
    (from ? plan.to_do : plan.done).push_back(move);
  }
  return plan;
}

}  // namespace application

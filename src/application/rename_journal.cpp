#include "application/rename_journal.hpp"

namespace application {
namespace {

constexpr std::string_view kHeader = "vantile rename journal 1\n";

}  // namespace

std::string EncodeJournal(const std::vector<RenamePair>& moves) {
  std::string bytes(kHeader);
  for (const RenamePair& move : moves) {
    bytes += move.from;
    bytes += '\0';
    bytes += move.to;
    bytes += '\0';
  }
  return bytes;
}

std::optional<std::vector<RenamePair>> DecodeJournal(std::string_view bytes) {
  if (!bytes.starts_with(kHeader)) return std::nullopt;
  bytes.remove_prefix(kHeader.size());
  std::vector<std::string> names;
  while (!bytes.empty()) {
    auto end = bytes.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view name = bytes.substr(0, end);
    // Only names within the folder: a journal pointing elsewhere is no
    // journal of ours.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
      return std::nullopt;
    }
    names.emplace_back(name);
    bytes.remove_prefix(end + 1);
  }
  if (names.empty() || names.size() % 2 != 0) return std::nullopt;
  std::vector<RenamePair> moves;
  for (std::size_t i = 0; i < names.size(); i += 2) moves.push_back({names[i], names[i + 1]});
  return moves;
}

JournalPlan PlanJournal(const std::vector<RenamePair>& moves, const std::set<std::string>& names) {
  JournalPlan plan;
  for (const RenamePair& move : moves) {
    bool from = names.contains(move.from);
    bool to = names.contains(move.to);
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

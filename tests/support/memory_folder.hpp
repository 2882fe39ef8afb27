#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/media_rename.hpp"

namespace testing_support {

// One folder kept in memory for the renames in it: its entries, its
// journal, and moves scripted to fail. Every prefix names this folder.
struct MemoryFolder {
  using Type = application::RenameEntry::Type;

  std::map<std::string, Type> entries;
  std::optional<std::string> journal;
  // The move from the name given fails this way (moving back included).
  std::map<std::string, application::MoveStatus> failing;
  // Moves fail as on a file system without renames that never replace.
  bool no_replace_unsupported = false;
  std::size_t name_max = 255;
  std::map<std::string, std::pair<int, int>> documents;  // path -> season, episode

  int moves = 0;  // done
  std::vector<std::string> journals_written;

  application::RenameEffects Effects() {
    application::RenameEffects effects;
    effects.list_folder = [this](const std::string&) {
      std::vector<application::RenameEntry> listed;
      for (const auto& [name, type] : entries) listed.push_back({name, type});
      if (journal) listed.push_back({std::string(application::kRenameJournal), Type::regular});
      return std::optional(listed);
    };
    effects.move = [this](const std::string&, const std::string& from, const std::string& to) {
      using Kind = application::MoveStatus::Kind;
      if (no_replace_unsupported) return application::MoveStatus{Kind::unsupported, "Invalid argument"};
      if (auto it = failing.find(from); it != failing.end()) return it->second;
      if (!entries.contains(from)) return application::MoveStatus{Kind::failed, "No such file or directory"};
      if (entries.contains(to)) return application::MoveStatus{Kind::exists, "File exists"};
      entries[to] = entries[from];
      entries.erase(from);
      ++moves;
      return application::MoveStatus{};
    };
    effects.read_journal = [this](const std::string&) { return journal; };
    effects.write_journal = [this](const std::string&, std::string_view bytes) -> platform::Status {
      journal = std::string(bytes);
      journals_written.push_back(*journal);
      return {};
    };
    effects.remove_journal = [this](const std::string&) -> platform::Status {
      journal.reset();
      return {};
    };
    effects.read_numbers = [this](const std::string& path) -> std::optional<std::pair<int, int>> {
      auto it = documents.find(path);
      if (it == documents.end()) return std::nullopt;
      return it->second;
    };
    effects.is_media = [](const std::string& name) {
      return name.ends_with(".mp4") || name.ends_with(".mkv") || name.ends_with(".webm");
    };
    effects.name_max = [this](const std::string&) { return name_max; };
    return effects;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, type] : entries) names.push_back(name);
    return names;
  }
};

}  // namespace testing_support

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

  // An entry of the journal's name that is no regular file (a link).
  bool journal_not_a_file = false;

  int moves = 0;  // done
  int listings = 0;
  int journals_created = 0;
  int syncs = 0;                              // of the journal's records, its creation counted as one
  std::vector<std::string> journals_removed;  // their last bytes

  application::RenameEffects Effects() {
    application::RenameEffects effects;
    effects.list_folder = [this](const std::string&) {
      ++listings;
      std::vector<application::RenameEntry> listed;
      for (const auto& [name, type] : entries) listed.push_back({name, type});
      if (journal || journal_not_a_file)
        listed.push_back({std::string(application::kRenameJournal), Type::regular});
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
    effects.read_journal = [this](const std::string&) {
      application::FoundJournal found;
      if (journal_not_a_file) found.kind = application::FoundJournal::Kind::not_a_file;
      if (journal) found = {application::FoundJournal::Kind::file, *journal};
      return found;
    };
    effects.create_journal = [this](const std::string&, std::string_view bytes) -> platform::Status {
      if (journal || journal_not_a_file) return platform::Fail("create .vantile-rename: File exists");
      journal = std::string(bytes);
      ++journals_created;
      ++syncs;
      return {};
    };
    effects.append_journal = [this](const std::string&, std::string_view bytes,
                                    bool sync) -> platform::Status {
      if (!journal) return platform::Fail("write .vantile-rename: Bad file descriptor");
      *journal += bytes;
      if (sync) ++syncs;
      return {};
    };
    effects.remove_journal = [this](const std::string&) -> platform::Status {
      if (journal) journals_removed.push_back(*journal);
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

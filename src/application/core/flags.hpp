#pragma once

#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.hpp"
#include "platform/files/tree.hpp"
#include "platform/flags/flag_set.hpp"
#include "platform/io.hpp"

namespace application::core {

// A malformed configuration. Its text is Message alone; Line is the 1-based
// number of the offending line, or 0 when no line is concerned.
struct ConfigError {
  std::string Message;
  int Line = 0;
};

// Why a configuration could not be applied: a ConfigError of its own, or
// an error of the file system or the flag set, passed on unchanged.
using ConfigFailure = std::variant<ConfigError, platform::Error>;
using ConfigStatus = std::expected<void, ConfigFailure>;

// The failure as a plain error with the same text (a ConfigError's Message).
platform::Error ToError(const ConfigFailure& failure);

// The flags every command of this kind has: help, version, legal notices
// and a configuration file. Fill the public settings, call Set before
// parsing and Handle after it.
struct Flags {
  std::string Version;                                // when not empty, "version" and "v" are registered
  std::optional<platform::files::Tree> LegalNotices;  // when present, "legal" is registered
  std::string Usage;                                  // written after the flag list on a help request
  std::string DefaultConfigurationPath;               // default of "config"; a missing file there is no error

  bool showVersion = false;
  bool showLegal = false;
  bool showHelp = false;
  std::string configPath;

  // Registers "help", "h", "config" and, as the settings above allow,
  // "version", "v" and "legal", storing each default in its field. Never fails.
  platform::Status Set(platform::flags::FlagSet& set);

  // Applies the file named by "config", then answers help, else version,
  // else legal notices on the set's output and exits with status 0. Returns
  // the configuration's error, or the error of walking the notices; returns
  // nothing when no common action was asked for.
  platform::Status Handle(platform::flags::FlagSet& set);
};

// Applies the file named by the current value of flag `name`; nothing when
// that value is empty. Fails with ConfigError "missing flag: <name>" (Line
// 0) when no such flag exists, or as ApplyConfigFile.
ConfigStatus ApplyConfigFlag(platform::flags::FlagSet& set, std::string_view name);

// Opens `path` and applies it. Fails with the open error ("open <path>:
// ..."), except that a missing file at `default_path` counts as empty, or as
// ApplyConfig.
ConfigStatus ApplyConfigFile(platform::flags::FlagSet& set, const std::string& path,
                             const std::string& default_path);

// Applies "name = value" lines, skipping blank lines and "#" comments; once
// the set has parsed, a flag whose value differs from its default keeps it.
// Stops at the first failure, the earlier lines staying applied: ConfigError
// "missing equals: <line>" or "line too long" (over 64 KiB with its line end)
// with the line's number, the flag set's error for a bad name or value, or
// the stream's read error.
ConfigStatus ApplyConfig(platform::flags::FlagSet& set, platform::io::Reader& reader);

// Writes every file of `notices`, walked from ".", as "# <path>\n\n", its
// bytes and a line feed. Fails when a file cannot be opened or the walk
// fails; a file whose copy fails loses its closing line feed only.
platform::Status WriteLegalNotices(const platform::files::Tree& notices, std::FILE* out);

}  // namespace application::core

#include "application/core/flags.hpp"

#include <cstdlib>

#include "platform/unicode/unicode.hpp"

namespace application::core {

namespace {

// A line, with its line end, may take at most this many bytes.
constexpr std::size_t kMaxLine = 64 * 1024;

std::string_view Trim(std::string_view s) { return platform::unicode::TrimWhiteSpace(s); }

// One double quote comes off the front, and one off the end if still there,
// so that a lone `"` becomes empty and blanks inside the quotes stay.
std::string_view StripQuotes(std::string_view value) {
  if (value.empty() || value.front() != '"' || value.back() != '"') return value;
  value.remove_prefix(1);
  if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return value;
}

// Applies one line; a failure ends the reading.
ConfigStatus ApplyLine(platform::flags::FlagSet& set, std::string_view raw, int number, bool parsed) {
  std::string_view line = Trim(raw);
  if (line.empty() || line.front() == '#') return {};
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    return std::unexpected(ConfigError{"missing equals: " + std::string(line), number});
  }
  std::string_view name = Trim(line.substr(0, eq));
  std::string_view value = StripQuotes(Trim(line.substr(eq + 1)));
  if (parsed) {
    // A flag already moved off its default was given on the command line
    // (or by an earlier line), and the command line wins.
    const auto* flag = set.Lookup(name);
    if (flag != nullptr && flag->Value() != flag->default_value) return {};
  }
  if (auto status = set.Set(name, value); !status) return std::unexpected(status.error());
  return {};
}

[[noreturn]] void ExitAnswered(std::FILE* out) {
  std::fflush(out);
  std::exit(0);
}

}  // namespace

platform::Error ToError(const ConfigFailure& failure) {
  if (const auto* config = std::get_if<ConfigError>(&failure)) {
    return platform::MakeError(config->Message);
  }
  return std::get<platform::Error>(failure);
}

platform::Status Flags::Set(platform::flags::FlagSet& set) {
  set.Bool(&showHelp, "help", false, "Show this help message and exit.");
  set.Bool(&showHelp, "h", false, "Show this help message and exit. (shorthand)");
  set.String(&configPath, "config", DefaultConfigurationPath, "File path to configuration.");
  if (!Version.empty()) {
    set.Bool(&showVersion, "version", false, "Show version details and exit.");
    set.Bool(&showVersion, "v", false, "Show version details and exit. (shorthand)");
  }
  if (LegalNotices) set.Bool(&showLegal, "legal", false, "Show legal notices and exit.");
  return {};
}

platform::Status Flags::Handle(platform::flags::FlagSet& set) {
  if (auto applied = ApplyConfigFlag(set, "config"); !applied) {
    return std::unexpected(ToError(applied.error()));
  }
  std::FILE* out = set.Output();
  if (showHelp) {
    set.PrintUsage();
    if (!Usage.empty()) {
      std::fputs(Usage.c_str(), out);
      std::fputc('\n', out);
    }
    ExitAnswered(out);
  }
  if (showVersion) {
    std::fputs(Version.c_str(), out);
    std::fputc('\n', out);
    ExitAnswered(out);
  }
  if (showLegal && LegalNotices) {
    if (auto written = WriteLegalNotices(*LegalNotices, out); !written) return written;
    ExitAnswered(out);
  }
  return {};
}

ConfigStatus ApplyConfigFlag(platform::flags::FlagSet& set, std::string_view name) {
  const auto* flag = set.Lookup(name);
  if (flag == nullptr) return std::unexpected(ConfigError{"missing flag: " + std::string(name), 0});
  std::string path = flag->Value();
  if (path.empty()) return {};
  return ApplyConfigFile(set, path, flag->default_value);
}

ConfigStatus ApplyConfigFile(platform::flags::FlagSet& set, const std::string& path,
                             const std::string& default_path) {
  auto file = platform::io::Open(path);
  if (!file) {
    if (path == default_path && platform::Is(file.error(), platform::ErrorKind::not_found)) {
      return {};
    }
    return std::unexpected(file.error());
  }
  ConfigStatus applied = ApplyConfig(set, **file);
  (*file)->Close();
  return applied;
}

ConfigStatus ApplyConfig(platform::flags::FlagSet& set, platform::io::Reader& reader) {
  const bool parsed = set.Parsed();
  std::string pending;  // the start of a line whose end has not been read yet
  char buf[16 * 1024];
  int number = 0;
  for (;;) {
    auto n = reader.Read(buf);
    // A read error ends the reading like the end of input would, but is
    // reported: silently ignoring the rest of a file would hide settings.
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    std::string_view chunk(buf, *n);
    for (std::size_t lf; (lf = chunk.find('\n')) != std::string_view::npos;) {
      ++number;
      if (pending.size() + lf + 1 > kMaxLine) {
        return std::unexpected(ConfigError{"line too long", number});
      }
      pending.append(chunk.substr(0, lf));
      chunk.remove_prefix(lf + 1);
      std::string_view line = pending;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (auto applied = ApplyLine(set, line, number, parsed); !applied) return applied;
      pending.clear();
    }
    if (pending.size() + chunk.size() > kMaxLine) {
      return std::unexpected(ConfigError{"line too long", number + 1});
    }
    pending.append(chunk);
  }
  if (pending.empty()) return {};
  // The last line needs no line end.
  std::string_view line = pending;
  if (line.back() == '\r') line.remove_suffix(1);
  return ApplyLine(set, line, number + 1, parsed);
}

platform::Status WriteLegalNotices(const platform::files::Tree& notices, std::FILE* out) {
  return notices.Walk(
      ".", [&](const std::string& path, const platform::files::DirEntry& entry) -> platform::Status {
        if (entry.is_dir) return {};
        std::fputs(("# " + path + "\n\n").c_str(), out);
        auto file = notices.Open(path);
        if (!file) return std::unexpected(file.error());
        bool copied = true;
        char buf[8192];
        for (;;) {
          auto n = (*file)->Read(buf);
          if (!n) {
            copied = false;
            break;
          }
          if (*n == 0) break;
          if (std::fwrite(buf, 1, *n, out) != *n) {
            copied = false;
            break;
          }
        }
        // A notice that could not be copied whole loses its closing line feed,
        // and the walk goes on with the next one.
        if (copied) std::fputc('\n', out);
        (*file)->Close();
        return {};
      });
}

}  // namespace application::core

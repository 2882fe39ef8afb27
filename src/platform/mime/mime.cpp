#include "platform/mime/mime.hpp"

#include <string_view>
#include <unordered_map>

#include "platform/io.hpp"

namespace platform::mime {

namespace {

struct Tables {
  bool loaded = false;
  std::unordered_map<std::string, std::string> by_extension;
};

Tables& State() {
  static Tables tables;
  return tables;
}

std::string ReadOrEmpty(const std::string& path) {
  auto file = io::Open(path);
  if (!file) return {};
  auto text = io::ReadAll(**file);
  return text ? std::move(*text) : std::string();
}

template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// globs2 lines are "weight:type:glob[:flags]", sorted by descending weight,
// so the first simple "*.ext" glob for an extension is the one to keep.
void AddGlobs2(Tables& t, std::string_view text) {
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty() || line[0] == '#') return;
    std::size_t c1 = line.find(':');
    if (c1 == std::string_view::npos) return;
    std::size_t c2 = line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return;
    std::string_view type = line.substr(c1 + 1, c2 - c1 - 1);
    std::string_view glob = line.substr(c2 + 1);
    glob = glob.substr(0, glob.find(':'));
    if (type.empty() || glob.size() < 3 || !glob.starts_with("*.")) return;
    std::string_view ext = glob.substr(1);
    if (ext.find_first_of("*?[") != std::string_view::npos) return;
    t.by_extension.try_emplace(std::string(ext), type);
  });
}

// mime.types lines are "type ext ext ..."; it only fills what globs2 lacks.
void AddMimeTypes(Tables& t, std::string_view text) {
  constexpr std::string_view kBlank = " \t";
  ForEachLine(text, [&](std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::size_t b = line.find_first_not_of(kBlank);
    if (b == std::string_view::npos) return;
    line.remove_prefix(b);
    std::size_t e = line.find_first_of(kBlank);
    std::string_view type = line.substr(0, e);
    while (e != std::string_view::npos) {
      b = line.find_first_not_of(kBlank, e);
      if (b == std::string_view::npos) break;
      e = line.find_first_of(kBlank, b);
      t.by_extension.try_emplace("." + std::string(line.substr(b, e - b)), type);
    }
  });
}

// RFC 7230 tchar.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

}  // namespace

void LoadTables(const std::string& globs2_path, const std::string& mime_types_path) {
  Tables& t = State();
  t.by_extension.clear();
  AddGlobs2(t, ReadOrEmpty(globs2_path));
  AddMimeTypes(t, ReadOrEmpty(mime_types_path));
  t.loaded = true;
}

std::string TypeByExtension(std::string_view ext) {
  Tables& t = State();
  // Read only when first asked, so runs that never classify a local file
  // never touch the tables.
  if (!t.loaded) LoadTables("/usr/share/mime/globs2", "/etc/mime.types");
  auto it = t.by_extension.find(std::string(ext));
  return it == t.by_extension.end() ? std::string() : it->second;
}

std::string ParseMediaType(std::string_view text) {
  text = text.substr(0, text.find(';'));
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  std::size_t b = text.find_first_not_of(kBlank);
  if (b == std::string_view::npos) return {};
  text = text.substr(b, text.find_last_not_of(kBlank) - b + 1);
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || !IsToken(text.substr(0, slash)) ||
      !IsToken(text.substr(slash + 1))) {
    return {};
  }
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace platform::mime

#include "platform/mime/mime.hpp"

#include <string_view>
#include <unordered_map>

#include "platform/io.hpp"

namespace platform::mime {

namespace {

// The tables' texts are kept as read, and searched for each extension the
// first time it is asked: a run asks for one or two extensions, and turning
// every line of both files into map entries cost more than the tags of
// three hundred MP4 files.
struct Answer {
  std::string type;  // as the table writes it
  // Parsed on the first ask too: every local argument of a run asks again
  // for the same one or two extensions.
  std::string media_type;
};

struct Tables {
  bool loaded = false;
  std::string globs2;
  std::string mime_types;
  std::unordered_map<std::string, Answer> answers;  // the extensions asked so far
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

// Calls fn on each line until it returns true; true when one did.
template <class Fn>
bool AnyLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (fn(line)) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// globs2 lines are "weight:type:glob[:flags]", sorted by descending weight,
// so the first simple "*.ext" glob for an extension is the one to keep.
bool FindInGlobs2(std::string_view text, std::string_view ext, std::string& type_out) {
  return AnyLine(text, [&](std::string_view line) {
    if (line.empty() || line[0] == '#') return false;
    std::size_t c1 = line.find(':');
    if (c1 == std::string_view::npos) return false;
    std::size_t c2 = line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return false;
    std::string_view type = line.substr(c1 + 1, c2 - c1 - 1);
    std::string_view glob = line.substr(c2 + 1);
    glob = glob.substr(0, glob.find(':'));
    if (type.empty() || glob.size() < 3 || !glob.starts_with("*.")) return false;
    std::string_view glob_ext = glob.substr(1);
    if (glob_ext != ext || glob_ext.find_first_of("*?[") != std::string_view::npos) return false;
    type_out = type;
    return true;
  });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// mime.types lines are "type ext ext ..."; it only fills what globs2 lacks.
bool FindInMimeTypes(std::string_view text, std::string_view ext, std::string& type_out) {
  if (!ext.starts_with('.')) return false;
  std::string_view want = ext.substr(1);
  return AnyLine(text, [&](std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::size_t i = 0;
    auto token = [&] {
      while (i < line.size() && IsBlank(line[i])) ++i;
      std::size_t b = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      return line.substr(b, i - b);
    };
    std::string_view type = token();
    if (type.empty()) return false;
    for (std::string_view e = token(); !e.empty(); e = token()) {
      if (e == want) {
        type_out = type;
        return true;
      }
    }
    return false;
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
  t.globs2 = ReadOrEmpty(globs2_path);
  t.mime_types = ReadOrEmpty(mime_types_path);
  t.answers.clear();
  t.loaded = true;
}

namespace {

const Answer& Ask(std::string_view ext) {
  Tables& t = State();
  // Read only when first asked, so runs that never classify a local file
  // never touch the tables.
  if (!t.loaded) LoadTables("/usr/share/mime/globs2", "/etc/mime.types");
  auto [it, added] = t.answers.try_emplace(std::string(ext));
  Answer& a = it->second;
  if (added) {
    if (!FindInGlobs2(t.globs2, ext, a.type)) FindInMimeTypes(t.mime_types, ext, a.type);
    a.media_type = ParseMediaType(a.type);
  }
  return a;
}

}  // namespace

std::string TypeByExtension(std::string_view ext) { return Ask(ext).type; }

const std::string& MediaTypeByExtension(std::string_view ext) { return Ask(ext).media_type; }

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

#include "application/episode_match.hpp"

#include <fmt/core.h>

#include <array>
#include <climits>
#include <regex>

#include "platform/text/ascii.hpp"

// The expressions below are those the two media centres ship, rewritten for
// ECMAScript regular expressions (same leftmost, backtracking semantics) and
// matched without regard to letter case, as both do. Backtracking stays
// cheap because every expression that can run over a whole name is given at
// most a folder and a file name (a name is at most 255 bytes), and only the
// fixed-width date expressions see the whole path.

namespace application {
namespace {

constexpr std::size_t kWholeMax = 4096;
constexpr std::size_t kTailMax = 1024;
constexpr auto kFlags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;

// Kodi's optional sub-episode ("05a", "05.2") after an episode number.
#define SUB_EPISODE "(?:(?:[a-i]|\\.[1-9])(?![0-9]))?"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits as a number, saturated; 0 when there are none.
int LeadingNumber(std::string_view s) {
  long long n = 0;
  for (char c : s) {
    if (!IsDigit(c)) break;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(n);
}

// A number only when the text is digits and nothing else (.NET int.TryParse
// on a captured group).
std::optional<int> WholeNumber(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
  }
  return LeadingNumber(s);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsCalendarDate(int y, int m, int d) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

std::string DateText(int y, int m, int d) { return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d); }

// The last `max` bytes of `path`, from a "/" when one falls in them.
std::string_view Last(std::string_view path, std::size_t max) {
  if (path.size() <= max) return path;
  std::string_view cut = path.substr(path.size() - max);
  auto slash = cut.find('/');
  return slash == std::string_view::npos ? cut : cut.substr(slash);
}

// The file name with its folder's name before it, both after a "/": all
// that the expressions anchored at the end of the path can reach.
std::string Tail(std::string_view path) {
  auto last = path.rfind('/');
  std::size_t from = 0;
  if (last != std::string_view::npos && last > 0) {
    auto before = path.rfind('/', last - 1);
    from = before == std::string_view::npos ? 0 : before;
  }
  std::string tail(Last(path.substr(from), kTailMax));
  if (tail.empty() || tail.front() != '/') tail.insert(tail.begin(), '/');
  return tail;
}

std::string_view FileName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderName(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return FileName(path.substr(0, slash));
}

std::string_view Stem(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool Search(std::string_view s, const std::regex& re, std::cmatch& m) {
  return std::regex_search(s.data(), s.data() + s.size(), m, re);
}

// ----- Kodi -----

enum class KodiForm { numbers, date, title };

struct KodiExpression {
  const char* pattern;
  KodiForm form;
  bool whole_path;
};

// xbmc/settings/AdvancedSettings.cpp, the defaults of m_tvshowEnumRegExps in
// Kodi 20, in order. Without a season in the name the season is 1.
constexpr std::array<KodiExpression, 8> kKodiExpressions = {{
    {"s([0-9]+)[ ._x-]*e([0-9]+" SUB_EPISODE ")([^\\\\/]*)$", KodiForm::numbers, false},
    {"[._ -]?()e(?:p[ ._-]?)?([0-9]+" SUB_EPISODE ")([^\\\\/]*)$", KodiForm::numbers, false},
    {"([0-9]{4})[.-]([0-9]{2})[.-]([0-9]{2})", KodiForm::date, true},
    {"([0-9]{2})[.-]([0-9]{2})[.-]([0-9]{4})", KodiForm::date, true},
    {"[\\\\/._ \\[(-]([0-9]+)x([0-9]+" SUB_EPISODE ")([^\\\\/]*)$", KodiForm::numbers, false},
    {"[/._ -]p(?:ar)?t[_. -]()([ivx]+|[0-9]+)([._ -][^/]*)$", KodiForm::numbers, false},
    {"[\\\\/]([^\\\\/]+)\\.special\\.[a-z0-9]+$", KodiForm::title, false},
    // Greedy: it reads years and dates without separators as numbers.
    {"[\\\\/._ -]([0-9]+)([0-9][0-9]" SUB_EPISODE ")([._ -][^\\\\/]*)$", KodiForm::numbers, false},
}};

struct KodiRegexes {
  std::vector<std::regex> expressions;
  std::regex multi_part{"^[-_ex]+([0-9]+" SUB_EPISODE ")", kFlags};
  std::regex sample{"[!-._ \\\\/]sample[-._ \\\\/]", kFlags};

  KodiRegexes() {
    for (const auto& e : kKodiExpressions) expressions.emplace_back(e.pattern, kFlags);
  }
};

const KodiRegexes& Kodi() {
  static const KodiRegexes regexes;
  return regexes;
}

// "Part IV": Kodi reads roman numerals of i, v and x.
int Roman(std::string_view s) {
  auto value = [](char c) {
    switch (c | 0x20) {
      case 'i':
        return 1;
      case 'v':
        return 5;
      case 'x':
        return 10;
      default:
        return 0;
    }
  };
  int total = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    int v = value(s[i]);
    if (v == 0) return -1;
    if (i + 1 < s.size() && value(s[i + 1]) > v) {
      total -= v;
    } else {
      total += v;
    }
  }
  return total;
}

// The season and episode of a match of a numbers expression, as Kodi's
// GetEpisodeAndSeasonFromRegExp takes them.
void KodiNumbers(const std::cmatch& m, int& season, int& episode) {
  std::string_view s(m[1].first, m[1].length());
  std::string_view e(m[2].first, m[2].length());
  if (s.empty()) {
    season = 1;
    episode = !e.empty() && !IsDigit(e.front()) ? Roman(e) : LeadingNumber(e);
  } else {
    season = LeadingNumber(s);
    episode = LeadingNumber(e);
  }
}

// Further episodes in what follows the first match: another match of the
// same expression, or "-e05", "e05", "x05", whichever comes first.
void KodiMultiPart(const std::regex& re, const std::regex& multi, std::string remainder, KodiReading& r) {
  std::size_t offset = 0;
  for (int guard = 0; guard < 64 && offset <= remainder.size(); ++guard) {
    std::string_view rest(remainder.data() + offset, remainder.size() - offset);
    std::cmatch again, part;
    bool has_again = Search(rest, re, again);
    bool has_part = Search(rest, multi, part);
    if (!has_again && !has_part) return;
    if (has_again && (!has_part || again.position(0) <= part.position(0))) {
      int season = 0, episode = 0;
      KodiNumbers(again, season, episode);
      r.episodes.push_back(episode);
      remainder = again[3].str();
      offset = 0;
    } else {
      r.episodes.push_back(LeadingNumber(std::string_view(part[1].first, part[1].length())));
      offset += static_cast<std::size_t>(part.position(0) + part.length(0));
    }
  }
}

// ----- Jellyfin -----

enum class Start {
  anywhere,
  after_slash,  // the expression began with ".*[\\/]": right after the last "/" that works
  whole_path,   // anywhere in the whole path, not just the folder and file name
};

struct JellyfinExpression {
  const char* pattern;
  int season_group;   // 0: none
  int episode_group;  // 0: a date expression
  Start start = Start::anywhere;
  bool day_first = false;
};

// Emby.Naming/Common/NamingOptions.cs, EpisodeExpressions, in order; the two
// that give a season without an episode never succeed and are left out.
const JellyfinExpression kJellyfinExpressions[] = {
    {R"(((?:(?!s[0-9]+[\]\[ ._-]*e[0-9]+)[^\\/])*)s([0-9]+)[\]\[ ._-]*e([0-9]+)([^\\/]*)$)", 2, 3,
     Start::after_slash},
    {R"([._ -]()ep_?([0-9]+)([^\\/]*)$)", 1, 2},
    {R"([^\\/]*?()\.?e([0-9]+)\.([^\\/]*)$)", 1, 2},
    {R"(([0-9]{4})[._ -]([0-9]{2})[._ -]([0-9]{2}))", 0, 0, Start::whole_path},
    {R"(([0-9]{2})[._ -]([0-9]{2})[._ -]([0-9]{4}))", 0, 0, Start::whole_path, true},
    {R"((?:([^\\/]+?)\s)?s(?:eason)?\s*([0-9]+)\s+e(?:pisode)?\s*([0-9]+).*$)", 2, 3, Start::after_slash},
    {R"((?!episode)([\w\s]+?)\s([0-9]{1,4})(-([0-9]{2,4}))*[^\\/x]*$)", 0, 2, Start::after_slash},
    {"[\\\\/._ \\[(-]([0-9]+)x([0-9]+" SUB_EPISODE ")([^\\\\/]*)$", 1, 2},
    {nullptr, 0, 3},  // "[group] Show - 01": BracketedEpisode
    {"[\\\\/._ -]((?![0-9]+[0-9][0-9])[^\\\\/_]*)[\\\\/._ -]([0-9]+)([0-9][0-9]" SUB_EPISODE
     ")([._ -][^\\\\/]*)$",
     2, 3},
    {R"([\\/._ -]p(?:ar)?t[_. -]()([ivx]+|[0-9]+)([._ -][^\\/]*)$)", 1, 2},
    {R"(episode ([0-9]+)(-([0-9]+))?[^\\/]*$)", 0, 1},
    {R"(s?([0-9]+)x([0-9]+)[^\\/]*$)", 1, 2, Start::after_slash},
    {R"(s([0-9]+)[x,]?e([0-9]+)[^\\/]*$)", 1, 2, Start::after_slash},
    {R"(((?:(?!s?[0-9]{1,4}x[0-9]{1,3})[^\\/])*)(s?([0-9]{1,4})x([0-9]+))[^\\/]*$)", 3, 4,
     Start::after_slash},
    {R"(([^\\/]*)s([0-9]{1,4})[x.]?e([0-9]+)[^\\/]*$)", 2, 3, Start::after_slash},
    {R"(([0-9]+)(-([0-9]+))*\.\w+$)", 0, 1, Start::after_slash},
    {R"(([0-9]+)-([0-9]+))", 1, 2, Start::whole_path},
    {R"(([0-9]{1,3})(-([0-9]{2,3}))*\s?-\s?[^\\/]*$)", 0, 1, Start::after_slash},
    {R"(([0-9]{1,3})(-([0-9]{2,3}))*\.[^\\/]+$)", 0, 1, Start::after_slash},
    {R"([^\\/]* - ([0-9]{1,3})(-([0-9]{2,3}))*[^\\/]*$)", 0, 1, Start::after_slash},
    {R"(season[._ ]([0-9]+)[\\/]([0-9]{1,3})([^\\/]*)$)", 1, 2},
};

// The one expression that is not run as written, since its nested lazy
// loops (".*[\\/]?.*?(\[.*?\])+.*?([-\w\s]+?)[\s_]*-[\s_]*([0-9]+).*$") take
// time exponential in the brackets of a name: the last "[" whose "]" is
// followed, after at least one word character, blank or "-", by a "-",
// blanks or "_", and digits.
constexpr std::size_t kBracketExpression = 8;

bool IsWordOrBlank(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == ' ' ||
         (c >= '\t' && c <= '\r');
}

std::optional<int> BracketedEpisode(std::string_view s) {
  for (auto open = s.rfind('['); open != std::string_view::npos;
       open = open == 0 ? std::string_view::npos : s.rfind('[', open - 1)) {
    auto close = s.find_first_of("]\n", open);
    if (close == std::string_view::npos || s[close] != ']') continue;
    for (auto dash = s.find('-', close + 2); dash != std::string_view::npos; dash = s.find('-', dash + 1)) {
      if (s.substr(close + 1, dash - close).find('\n') != std::string_view::npos) break;
      if (!IsWordOrBlank(s[dash - 1])) continue;
      std::size_t i = dash + 1;
      while (i < s.size() && (s[i] == '_' || s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
      std::size_t digits = i;
      while (i < s.size() && IsDigit(s[i])) ++i;
      if (i > digits) return WholeNumber(s.substr(digits, i - digits));
    }
  }
  return std::nullopt;
}

// Where an expression begins with ".*[\\/]", the greedy ".*" backs off to
// the last separator after which the rest matches; trying those separators
// directly saves re-running the rest from every byte before them.
bool SearchAfterSlash(std::string_view s, const std::regex& re, std::cmatch& m) {
  for (auto slash = s.find_last_of("/\\"); slash != std::string_view::npos;
       slash = slash == 0 ? std::string_view::npos : s.find_last_of("/\\", slash - 1)) {
    if (std::regex_search(s.data() + slash + 1, s.data() + s.size(), m, re,
                          std::regex_constants::match_continuous)) {
      return true;
    }
  }
  return false;
}

const std::vector<std::regex>& JellyfinRegexes() {
  static const std::vector<std::regex> regexes = [] {
    std::vector<std::regex> v;
    for (const auto& e : kJellyfinExpressions) v.emplace_back(e.pattern ? e.pattern : "$^", kFlags);
    return v;
  }();
  return regexes;
}

struct ExtraRule {
  enum class Type { folder, name, suffix };
  Type type;
  const char* token;
};

// Emby.Naming/Common/NamingOptions.cs, VideoExtraRules (the video ones), in
// order; the first that holds decides (ExtraRuleResolver.cs).
constexpr ExtraRule kExtraRules[] = {
    {ExtraRule::Type::folder, "trailers"},
    {ExtraRule::Type::folder, "backdrops"},
    {ExtraRule::Type::folder, "behind the scenes"},
    {ExtraRule::Type::folder, "deleted scenes"},
    {ExtraRule::Type::folder, "interviews"},
    {ExtraRule::Type::folder, "scenes"},
    {ExtraRule::Type::folder, "samples"},
    {ExtraRule::Type::folder, "shorts"},
    {ExtraRule::Type::folder, "featurettes"},
    {ExtraRule::Type::folder, "extras"},
    {ExtraRule::Type::folder, "other"},
    {ExtraRule::Type::folder, "clips"},
    {ExtraRule::Type::name, "trailer"},
    {ExtraRule::Type::suffix, "-trailer"},
    {ExtraRule::Type::suffix, ".trailer"},
    {ExtraRule::Type::suffix, "_trailer"},
    {ExtraRule::Type::suffix, " trailer"},
    {ExtraRule::Type::name, "sample"},
    {ExtraRule::Type::suffix, "-sample"},
    {ExtraRule::Type::suffix, ".sample"},
    {ExtraRule::Type::suffix, "_sample"},
    {ExtraRule::Type::suffix, " sample"},
    {ExtraRule::Type::suffix, "-scene"},
    {ExtraRule::Type::suffix, "-clip"},
    {ExtraRule::Type::suffix, "-interview"},
    {ExtraRule::Type::suffix, "-behindthescenes"},
    {ExtraRule::Type::suffix, "-deleted"},
    {ExtraRule::Type::suffix, "-deletedscene"},
    {ExtraRule::Type::suffix, "-featurette"},
    {ExtraRule::Type::suffix, "-short"},
    {ExtraRule::Type::suffix, "-extra"},
    {ExtraRule::Type::suffix, "-other"},
};

std::optional<std::string> ExtraRuleOf(std::string_view path) {
  std::string_view stem = Stem(FileName(path));
  std::string_view trimmed = stem;
  while (!trimmed.empty() && IsDigit(trimmed.back())) trimmed.remove_suffix(1);
  std::string_view folder = FolderName(path);
  for (const ExtraRule& rule : kExtraRules) {
    std::string_view token = rule.token;
    bool holds = false;
    switch (rule.type) {
      case ExtraRule::Type::folder:
        holds = platform::text::EqualFoldASCII(folder, token);
        break;
      case ExtraRule::Type::name:
        holds = platform::text::EqualFoldASCII(stem, token);
        break;
      case ExtraRule::Type::suffix:
        holds = trimmed.size() >= token.size() &&
                platform::text::EqualFoldASCII(trimmed.substr(trimmed.size() - token.size()), token);
        break;
    }
    if (holds) return std::string(token);
  }
  return std::nullopt;
}

// .NET's \w and \s take letters of every script; ours are ASCII, so each
// byte of a multi-byte character stands in as a letter.
std::string AsciiLetters(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = 'z';
  }
  return out;
}

// A by-date match: only the three exact forms of one separator parse.
std::string JellyfinDate(std::string_view text, bool day_first) {
  if (text.size() != 10) return "";
  std::size_t first = day_first ? 2 : 4, second = day_first ? 5 : 7;
  char sep = text[first];
  if (text[second] != sep || (sep != '.' && sep != '-' && sep != ' ')) return "";
  int y, m, d;
  if (day_first) {
    d = LeadingNumber(text.substr(0, 2));
    m = LeadingNumber(text.substr(3, 2));
    y = LeadingNumber(text.substr(6, 4));
  } else {
    y = LeadingNumber(text.substr(0, 4));
    m = LeadingNumber(text.substr(5, 2));
    d = LeadingNumber(text.substr(8, 2));
  }
  return y >= 1 && IsCalendarDate(y, m, d) ? DateText(y, m, d) : "";
}

}  // namespace

KodiReading ReadAsKodi(std::string_view path) {
  const KodiRegexes& kodi = Kodi();
  std::string_view whole = Last(path, kWholeMax);
  std::string tail = Tail(whole);
  KodiReading r;
  std::cmatch m;
  // tvshowexcludefromscanregexps, and a folder of its own named "sample".
  if (platform::text::EqualFoldASCII(FolderName(whole), "sample") || Search(whole, kodi.sample, m)) {
    r.kind = KodiReading::Kind::sample;
    return r;
  }
  for (std::size_t i = 0; i < kKodiExpressions.size(); ++i) {
    const KodiExpression& e = kKodiExpressions[i];
    if (!Search(e.whole_path ? whole : std::string_view(tail), kodi.expressions[i], m)) continue;
    switch (e.form) {
      case KodiForm::date: {
        // "yyyy mm dd" or, from the second expression, "mm dd yyyy"; an
        // impossible date sends Kodi on to the next expression.
        bool year_first = m[1].length() == 4;
        int y = LeadingNumber(std::string_view(m[year_first ? 1 : 3].first, 4));
        int mo = LeadingNumber(std::string_view(m[year_first ? 2 : 1].first, 2));
        int d = LeadingNumber(std::string_view(m[year_first ? 3 : 2].first, 2));
        if (y < 1601 || !IsCalendarDate(y, mo, d)) continue;
        r.kind = KodiReading::Kind::date;
        r.date = DateText(y, mo, d);
        return r;
      }
      case KodiForm::title:
        r.kind = KodiReading::Kind::title;
        return r;
      case KodiForm::numbers: {
        int season = 0, episode = 0;
        KodiNumbers(m, season, episode);
        r.kind = KodiReading::Kind::numbers;
        r.season = season;
        r.episodes.push_back(episode);
        KodiMultiPart(kodi.expressions[i], kodi.multi_part, m[3].str(), r);
        return r;
      }
    }
  }
  return r;
}

JellyfinReading ReadAsJellyfin(std::string_view path) {
  std::string whole = AsciiLetters(Last(path, kWholeMax));
  std::string tail = Tail(whole);
  JellyfinReading r;
  if (auto rule = ExtraRuleOf(whole)) {
    r.kind = JellyfinReading::Kind::extra;
    r.extra_rule = *rule;
    return r;
  }
  const auto& regexes = JellyfinRegexes();
  for (std::size_t i = 0; i < std::size(kJellyfinExpressions); ++i) {
    const JellyfinExpression& e = kJellyfinExpressions[i];
    if (i == kBracketExpression) {
      if (auto episode = BracketedEpisode(tail)) {
        r.episode = episode;
        return r;
      }
      continue;
    }
    std::string by_date_input;
    std::string_view input = e.start == Start::whole_path ? std::string_view(whole) : std::string_view(tail);
    if (e.episode_group == 0) {
      // Jellyfin reads "_" as "-" for its date expressions.
      by_date_input = whole;
      for (char& c : by_date_input) {
        if (c == '_') c = '-';
      }
      input = by_date_input;
    }
    std::cmatch m;
    bool found =
        e.start == Start::after_slash ? SearchAfterSlash(input, regexes[i], m) : Search(input, regexes[i], m);
    if (!found) continue;
    if (e.episode_group == 0) {
      // A date expression succeeds on any match; its date may not parse.
      r.by_date = true;
      r.date = JellyfinDate(std::string_view(m[0].first, m[0].length()), e.day_first);
      return r;
    }
    std::optional<int> season,
        episode = WholeNumber(std::string_view(m[e.episode_group].first, m[e.episode_group].length()));
    if (e.season_group != 0 && m[e.season_group].matched) {
      season = WholeNumber(std::string_view(m[e.season_group].first, m[e.season_group].length()));
    }
    if (!episode) continue;
    // Seasons 200 to 1927 and above 2500 are taken for resolutions and the
    // like, and the expression for a mistake.
    if (season && ((*season >= 200 && *season < 1928) || *season > 2500)) continue;
    r.season = season;
    r.episode = episode;
    return r;
  }
  return r;
}

std::optional<SeasonEpisode> SeasonEpisodeKey(std::string_view name) {
  std::string slashed = "/" + std::string(Last(name, kTailMax));
  if (slashed.find('/', 1) != std::string::npos) return std::nullopt;
  std::cmatch m;
  if (!Search(slashed, Kodi().expressions[0], m)) return std::nullopt;
  SeasonEpisode key;
  KodiNumbers(m, key.season, key.episode);
  return key;
}

}  // namespace application

#include "application/episode_key.hpp"

#include <cstddef>

namespace application {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The index after a run of digits starting at `at`; `at` when there is none.
std::size_t SkipDigits(std::string_view s, std::size_t at) {
  while (at < s.size() && IsDigit(s[at])) ++at;
  return at;
}

bool SeasonEpisodeAt(std::string_view s, std::size_t at) {
  if (s[at] != 's' && s[at] != 'S') return false;
  std::size_t i = SkipDigits(s, at + 1);
  if (i == at + 1) return false;
  while (i < s.size() && (s[i] == ' ' || s[i] == '.' || s[i] == '_' || s[i] == '-' || s[i] == 'x')) ++i;
  if (i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return false;
  return SkipDigits(s, i + 1) > i + 1;
}

bool DateAt(std::string_view s, std::size_t at) {
  // yyyy?mm?dd: digits at every place but the two separators.
  if (s.size() - at < 10) return false;
  for (std::size_t k = 0; k < 10; ++k) {
    char c = s[at + k];
    bool separator = k == 4 || k == 7;
    if (separator ? (c != '-' && c != '.') : !IsDigit(c)) return false;
  }
  return true;
}

}  // namespace

bool NameHasEpisodeKey(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (SeasonEpisodeAt(name, at) || DateAt(name, at)) return true;
  }
  return false;
}

}  // namespace application

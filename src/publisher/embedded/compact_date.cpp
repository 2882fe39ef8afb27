#include "publisher/embedded/compact_date.hpp"

#include <fmt/format.h>

namespace publisher::embedded {

std::optional<std::chrono::year_month_day> ParseCompactDate(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  int value[3] = {0, 0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int part = i < 4 ? 0 : i < 6 ? 1 : 2;
    value[part] = value[part] * 10 + (c - '0');
  }
  std::chrono::year_month_day date{std::chrono::year(value[0]),
                                   std::chrono::month(static_cast<unsigned>(value[1])),
                                   std::chrono::day(static_cast<unsigned>(value[2]))};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string DayText(std::chrono::year_month_day day) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

}  // namespace publisher::embedded

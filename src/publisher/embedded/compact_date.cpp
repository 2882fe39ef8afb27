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
  int year = static_cast<int>(day.year());
  auto month = static_cast<unsigned>(day.month());
  auto of_month = static_cast<unsigned>(day.day());
  // Every day a tag can hold is written digit by digit, without a format
  // call per file; other years (from a record's timestamp) go through fmt.
  if (year < 0 || year > 9999 || month > 99 || of_month > 99) {
    return fmt::format("{:04}-{:02}-{:02}", year, month, of_month);
  }
  std::string text = "0000-00-00";
  auto put = [&](std::size_t end, unsigned value) {
    for (std::size_t i = end; value != 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  };
  put(3, static_cast<unsigned>(year));
  put(6, month);
  put(9, of_month);
  return text;
}

}  // namespace publisher::embedded

/*
 * Turns date-time text into a calendar date, strictly for RFC 3339 values and leniently for dates
 * as JSON-LD writes them. Both parsers check separators at fixed positions, read fixed-width
 * fields through Digits, and reject a day past its month's length through DaysInMonth. Time and
 * offset fields are only validated; the returned date is always the one written.
 */
#include "publisher/web/rfc3339.hpp"

#include <cstddef>

namespace publisher::web {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `width` decimal digits at `pos`; -1 when any is missing.
int Digits(std::string_view s, std::size_t pos, std::size_t width) {
  // The bounds check comes first, so a short input gives -1 instead of reading past the end:
  // Digits("2023-0", 5, 2) needs 7 characters but has 6.
  if (pos + width > s.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!IsDigit(s[i])) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year (divisible by 400) but 1900 is not (divisible by 100 only), so February
  // has 29 and 28 days. The month must already lie in 1..12.
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

// The valid full date that `s` starts with ("2006-01-02").
std::optional<CalendarDate> FullDate(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  int year = Digits(s, 0, 4);
  int month = Digits(s, 5, 2);
  int day = Digits(s, 8, 2);
  // Because || stops early, the month range is checked before DaysInMonth indexes its table with
  // month - 1.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return CalendarDate{year, month, day};
}

}  // namespace

std::optional<CalendarDate> ParseLenientDate(std::string_view s) {
  auto date = FullDate(s);
  // A bare date is accepted. Any longer text needs a time separator at index 10.
  if (!date || s.size() == 10) return date;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  int hour = Digits(s, 11, 2);
  int minute = Digits(s, 14, 2);
  // "2023-05-01 23:30" passes. "2023-05-01T2330" fails because index 13 holds '3', not ':'.
  if (s.size() < 16 || s[13] != ':' || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return std::nullopt;
  return date;
}

std::optional<CalendarDate> ParseRFC3339Date(std::string_view s) {
  // "2006-01-02T15:04:05" is the fixed-width part every value starts with.
  if (s.size() < 19) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int year = Digits(s, 0, 4);
  int month = Digits(s, 5, 2);
  int day = Digits(s, 8, 2);
  int hour = Digits(s, 11, 2);
  int minute = Digits(s, 14, 2);
  int second = Digits(s, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;

  std::size_t pos = 19;
  // A fraction needs at least one digit: "...:05.Z" fails and "...:05.123Z" passes.
  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && IsDigit(s[pos])) ++pos;
    if (pos == start) return std::nullopt;
  }

  std::string_view zone = s.substr(pos);
  if (zone == "Z") return CalendarDate{year, month, day};
  // Only the "+hh:mm" form is accepted here, so "+0100" (5 characters) fails, unlike in the
  // lenient parser.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
  int offset_hours = Digits(zone, 1, 2);
  int offset_minutes = Digits(zone, 4, 2);
  if (offset_hours < 0 || offset_hours > 23 || offset_minutes < 0 || offset_minutes > 59) return std::nullopt;
  // The date is the one written: the offset is the value's own zone, and
  // converting would move late-evening values onto the next day.
  return CalendarDate{year, month, day};
}

}  // namespace publisher::web

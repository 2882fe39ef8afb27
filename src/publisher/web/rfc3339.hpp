#pragma once

#include <optional>
#include <string_view>

namespace publisher::web {

// A calendar date as written in a date-time value, in the value's own offset.
struct CalendarDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

// The date part of an RFC 3339 date-time ("2023-05-01T23:30:00.5-05:00"):
// full date, "T", time with seconds and an optional fraction, then "Z" or a
// signed "hh:mm" offset. Gives nothing when the text is not exactly that or a
// field is out of range (month, day of that month, hour, minute, second,
// offset).
std::optional<CalendarDate> ParseRFC3339Date(std::string_view text);

}  // namespace publisher::web

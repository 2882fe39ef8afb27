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

// The date part of a date as JSON-LD blocks write it, more leniently: a
// valid full date ("2023-05-01"), alone or followed by "T", "t" or a blank
// and a time of at least hours and minutes ("T23:30", "T23:30:00+0100",
// " 23:30:00"); what follows the minutes is not looked at. schema.org's Date
// values are the date alone, and many pages leave out the seconds or write
// their offsets without a colon.
std::optional<CalendarDate> ParseLenientDate(std::string_view text);

}  // namespace publisher::web

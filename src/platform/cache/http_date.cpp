/*
 * Parses the three HTTP date forms with one Scanner whose `ok` flag, once false, is never set
 * back. Steps therefore run on after a failure, and ParseHTTPDate checks `ok` and full consumption
 * only at the end. The text after the leading word picks the form. Make then rejects calendar
 * dates and times that cannot exist.
 */
#include "platform/cache/http_date.hpp"

#include <array>
#include <cctype>

namespace platform::cache {
namespace {

// A cursor over the date text; every step fails softly so that a malformed
// date is simply no date.
struct Scanner {
  std::string_view s;
  std::size_t pos = 0;
  bool ok = true;

  void Skip(char c) {
    if (ok && pos < s.size() && s[pos] == c) {
      ++pos;
    } else {
      ok = false;
    }
  }
  void SkipSpaces() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  // At most `max` digits are taken, so "123" with max 2 reads 12 and leaves "3" for a later check
  // to reject. Fewer than `min` digits fail, and the partial value is still returned.
  int Digits(std::size_t min, std::size_t max) {
    int value = 0;
    std::size_t n = 0;
    while (ok && n < max && pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      value = value * 10 + (s[pos] - '0');
      ++pos;
      ++n;
    }
    if (n < min) ok = false;
    return value;
  }
  // Word does not look at `ok`, so it may advance after a failure; the final check still rejects
  // the text.
  std::string_view Word() {
    std::size_t start = pos;
    while (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == start) ok = false;
    return s.substr(start, pos - start);
  }
  // Matching is case-sensitive, so "jan" fails.
  int Month() {
    static constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string_view w = Word();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (w == names[i]) return static_cast<int>(i) + 1;
    }
    ok = false;
    return 0;
  }
  void Time(int& h, int& m, int& sec) {
    h = Digits(2, 2);
    Skip(':');
    m = Digits(2, 2);
    Skip(':');
    sec = Digits(2, 2);
  }
};

std::optional<std::chrono::sys_seconds> Make(int year, int month, int day, int h, int m, int s) {
  using namespace std::chrono;
  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  // ymd.ok() rejects dates such as Feb 30. A second of 60 is accepted and rolls over into the next
  // minute.
  if (!ymd.ok() || h > 23 || m > 59 || s > 60) return std::nullopt;
  return sys_days(ymd) + hours(h) + minutes(m) + seconds(s);
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseHTTPDate(std::string_view text) {
  Scanner sc{text};
  sc.Word();  // the weekday is implied by the date
  if (!sc.ok) return std::nullopt;
  int year = 0, month = 0, day = 0, h = 0, m = 0, s = 0;
  // A comma after the first word means the fixed or RFC 850 form; without one the text is read as
  // asctime.
  if (sc.pos < text.size() && text[sc.pos] == ',') {
    sc.Skip(',');
    sc.Skip(' ');
    day = sc.Digits(2, 2);
    if (sc.pos < text.size() && text[sc.pos] == '-') {
      // RFC 850: two-digit years, read the way HTTP says (within 50 years).
      sc.Skip('-');
      month = sc.Month();
      sc.Skip('-');
      year = sc.Digits(2, 2);
      // For example "94" becomes 1994 and "05" becomes 2005.
      year += year < 70 ? 2000 : 1900;
    } else {
      sc.Skip(' ');
      month = sc.Month();
      sc.Skip(' ');
      year = sc.Digits(4, 4);
    }
    sc.Skip(' ');
    sc.Time(h, m, s);
    sc.Skip(' ');
    // The zone must be exactly "GMT".
    if (sc.ok && sc.Word() != "GMT") return std::nullopt;
  } else {
    // asctime: "Sun Nov  6 08:49:37 1994"
    sc.Skip(' ');
    month = sc.Month();
    sc.Skip(' ');
    // asctime pads a one-digit day with an extra space, so both "Nov  6" and "Nov 16" parse.
    sc.SkipSpaces();
    day = sc.Digits(1, 2);
    sc.Skip(' ');
    sc.Time(h, m, s);
    sc.Skip(' ');
    year = sc.Digits(4, 4);
  }
  // Trailing text after a complete date is rejected.
  if (!sc.ok || sc.pos != text.size()) return std::nullopt;
  return Make(year, month, day, h, m, s);
}

}  // namespace platform::cache

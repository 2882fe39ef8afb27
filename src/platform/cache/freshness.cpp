/*
 * Decides whether a stored response may answer a request. The lifetime comes from max-age or from
 * Expires minus Date, and the current age from Date, Age and the time held. Request directives
 * then move the age or the lifetime before the two are compared. StaleIfErrorAllows reuses the
 * same age and lifetime to measure how far past its freshness a response is. All times are whole
 * seconds, and every function reads only the headers and times it is given.
 */
#include "platform/cache/freshness.hpp"

#include <algorithm>
#include <string>

#include "platform/cache/cache_control.hpp"
#include "platform/cache/http_date.hpp"

namespace platform::cache {
namespace {

using std::chrono::seconds;

// An absent field and an unreadable one both give nullopt, so callers treat them alike.
std::optional<std::chrono::sys_seconds> DateOf(const http::Headers& headers, std::string_view name) {
  if (!headers.Has(name)) return std::nullopt;
  return ParseHTTPDate(headers.Get(name));
}

}  // namespace

seconds FreshnessLifetime(const http::Headers& stored) {
  CacheControl cc = ParseCacheControl(stored);
  // Once max-age is present Expires is never looked at; a max-age value DirectiveSeconds cannot
  // read counts as zero.
  if (cc.contains("max-age")) return DirectiveSeconds(cc, "max-age").value_or(seconds(0));
  if (!stored.Has("Expires")) return seconds(0);
  auto expires = DateOf(stored, "Expires");
  auto date = DateOf(stored, "Date");
  // The lifetime is never negative. For example, Date 12:00:00 and Expires 12:05:00 give 300 s.
  if (!expires || !date || *expires <= *date) return seconds(0);
  return *expires - *date;
}

std::optional<seconds> AgeValue(const http::Headers& headers) {
  if (!headers.Has("Age")) return std::nullopt;
  std::string value = headers.Get("Age");
  // Age is a single number; a sender that repeats or decorates it still
  // meant its first member, and ignoring the field would make an old
  // response look new.
  std::string_view first(value);
  // Without a comma or semicolon, npos keeps the whole value, so " 7200 , 0" becomes " 7200 " and
  // then "7200".
  first = first.substr(0, first.find_first_of(",;"));
  while (!first.empty() && (first.front() == ' ' || first.front() == '\t')) first.remove_prefix(1);
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
  return ParseDeltaSeconds(first);
}

seconds CurrentAge(const http::Headers& stored, TimePoint received, TimePoint now) {
  seconds initial(0);
  // A Date later than `received` gives a negative difference, which the max with zero discards.
  if (auto date = DateOf(stored, "Date")) initial = std::max(initial, received - *date);
  initial = std::max(initial, AgeValue(stored).value_or(seconds(0)));
  // Example: received 100 s after its Date, with Age 30 and held 50 s, gives max(100, 30) + 50 =
  // 150 s.
  return initial + std::max(seconds(0), now - received);
}

Freshness GetFreshness(const http::Headers& stored, TimePoint received, const http::Headers& request,
                       TimePoint now) {
  CacheControl req = ParseCacheControl(request);
  CacheControl resp = ParseCacheControl(stored);
  // A request's no-cache wins even over a fresh response, and also over the response's own
  // no-cache.
  if (req.contains("no-cache")) return Freshness::transparent;
  if (resp.contains("no-cache")) return Freshness::stale;
  if (!DateOf(stored, "Date")) return Freshness::stale;
  seconds age = CurrentAge(stored, received, now);

  seconds lifetime = FreshnessLifetime(stored);
  // The request may narrow what it accepts (max-age, min-fresh) or accept a
  // response past its lifetime (max-stale), unless the origin asked for
  // every stale use to be checked with it first.
  if (auto max_age = DirectiveSeconds(req, "max-age"); max_age && age > *max_age) return Freshness::stale;
  // Example: lifetime 600, age 550 and min-fresh 60 give an age of 610, so the response is stale.
  if (auto min_fresh = DirectiveSeconds(req, "min-fresh")) age += *min_fresh;
  if (auto it = req.find("max-stale"); it != req.end() && !resp.contains("must-revalidate")) {
    // A max-stale with no value accepts any staleness.
    if (it->second.empty()) return Freshness::fresh;
    if (auto max_stale = DirectiveSeconds(req, "max-stale")) lifetime += *max_stale;
  }
  // An age equal to the lifetime already counts as stale.
  return lifetime > age ? Freshness::fresh : Freshness::stale;
}

bool StaleIfErrorAllows(const http::Headers& stored, TimePoint received, const http::Headers& request,
                        TimePoint now) {
  auto allows = [&](const CacheControl& cc) {
    auto it = cc.find("stale-if-error");
    if (it == cc.end()) return false;
    if (it->second.empty()) return true;
    auto limit = DirectiveSeconds(cc, "stale-if-error");
    if (!limit || !DateOf(stored, "Date")) return false;
    // Example: age 700 and lifetime 600 are 100 s past freshness, within a limit of 120. A
    // response that is still fresh gives a negative difference and always passes.
    return CurrentAge(stored, received, now) - FreshnessLifetime(stored) <= *limit;
  };
  // The directive on either side is enough.
  return allows(ParseCacheControl(stored)) || allows(ParseCacheControl(request));
}

}  // namespace platform::cache

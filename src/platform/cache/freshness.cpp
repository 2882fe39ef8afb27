#include "platform/cache/freshness.hpp"

#include <algorithm>

#include "platform/cache/cache_control.hpp"
#include "platform/cache/http_date.hpp"

namespace platform::cache {
namespace {

using std::chrono::seconds;

std::optional<std::chrono::sys_seconds> DateOf(const http::Headers& headers, std::string_view name) {
  if (!headers.Has(name)) return std::nullopt;
  return ParseHTTPDate(headers.Get(name));
}

}  // namespace

seconds FreshnessLifetime(const http::Headers& stored) {
  CacheControl cc = ParseCacheControl(stored);
  if (cc.contains("max-age")) return DirectiveSeconds(cc, "max-age").value_or(seconds(0));
  if (!stored.Has("Expires")) return seconds(0);
  auto expires = DateOf(stored, "Expires");
  auto date = DateOf(stored, "Date");
  if (!expires || !date || *expires <= *date) return seconds(0);
  return *expires - *date;
}

std::optional<seconds> CurrentAge(const http::Headers& stored, TimePoint received, TimePoint now) {
  auto date = DateOf(stored, "Date");
  if (!date) return std::nullopt;
  seconds apparent = std::max(seconds(0), received - *date);
  seconds initial = apparent;
  if (stored.Has("Age"))
    initial = std::max(initial, ParseDeltaSeconds(stored.Get("Age")).value_or(seconds(0)));
  return initial + std::max(seconds(0), now - received);
}

Freshness GetFreshness(const http::Headers& stored, TimePoint received, const http::Headers& request,
                       TimePoint now) {
  CacheControl req = ParseCacheControl(request);
  CacheControl resp = ParseCacheControl(stored);
  if (req.contains("no-cache")) return Freshness::transparent;
  if (resp.contains("no-cache")) return Freshness::stale;
  auto age = CurrentAge(stored, received, now);
  if (!age) return Freshness::stale;

  seconds lifetime = FreshnessLifetime(stored);
  // The request may narrow what it accepts (max-age, min-fresh) or accept a
  // response past its lifetime (max-stale).
  if (auto max_age = DirectiveSeconds(req, "max-age"); max_age && *age > *max_age) return Freshness::stale;
  if (auto min_fresh = DirectiveSeconds(req, "min-fresh")) *age += *min_fresh;
  if (auto it = req.find("max-stale"); it != req.end()) {
    if (it->second.empty()) return Freshness::fresh;
    if (auto max_stale = DirectiveSeconds(req, "max-stale")) lifetime += *max_stale;
  }
  return lifetime > *age ? Freshness::fresh : Freshness::stale;
}

bool StaleIfErrorAllows(const http::Headers& stored, TimePoint received, const http::Headers& request,
                        TimePoint now) {
  auto allows = [&](const CacheControl& cc) {
    auto it = cc.find("stale-if-error");
    if (it == cc.end()) return false;
    if (it->second.empty()) return true;
    auto limit = DirectiveSeconds(cc, "stale-if-error");
    auto age = CurrentAge(stored, received, now);
    if (!limit || !age) return false;
    return *age - FreshnessLifetime(stored) <= *limit;
  };
  return allows(ParseCacheControl(stored)) || allows(ParseCacheControl(request));
}

}  // namespace platform::cache

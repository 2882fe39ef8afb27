#pragma once

#include <chrono>
#include <optional>

#include "platform/http/http.hpp"

namespace platform::cache {

// Whole seconds: dates far from now must not overflow the clock's ticks.
using TimePoint = std::chrono::sys_seconds;

enum class Freshness {
  fresh,        // the stored response may be used as it is
  stale,        // it must be revalidated first
  transparent,  // the request asks for the network without validators
};

// How long the stored response stays fresh: its max-age, else its Expires
// minus its Date (an unreadable Expires counts as already expired); zero
// without either.
std::chrono::seconds FreshnessLifetime(const http::Headers& stored);

// The value of an Age header: the first member of the first field ("7200"
// of "7200, 0" or "7200;x"); nullopt when absent or not a number.
std::optional<std::chrono::seconds> AgeValue(const http::Headers& headers);

// The stored response's current age (RFC 9111 4.2.3, with the request delay
// left out): the larger of its Age header and `received` minus its Date,
// plus the time it has been held since `received`. Without a readable Date
// the apparent age is taken as zero.
std::chrono::seconds CurrentAge(const http::Headers& stored, TimePoint received, TimePoint now);

// Whether a response received at `received` with headers `stored` may
// answer a request with headers `request` at `now`. A response without a
// Date, or whose Cache-Control says no-cache, is stale; request directives
// no-cache, max-age, min-fresh and max-stale are honoured, the last one
// except for a response that says must-revalidate.
Freshness GetFreshness(const http::Headers& stored, TimePoint received, const http::Headers& request,
                       TimePoint now);

// Whether the response's or the request's "stale-if-error" lets the stored
// response stand in for a failed network request at `now` (RFC 5861: for as
// many seconds past its freshness as the directive names; a bare directive
// has no limit).
bool StaleIfErrorAllows(const http::Headers& stored, TimePoint received, const http::Headers& request,
                        TimePoint now);

}  // namespace platform::cache

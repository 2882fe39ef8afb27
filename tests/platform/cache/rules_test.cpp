/*
 * Exercises the rules the cache applies to HTTP headers. These run from reading dates and
 * Cache-Control, through whether a stored response may be served and how it is revalidated, to
 * which fields are stored or refreshed. Every time-based case fixes the response's arrival at kT0
 * and gives "now" as an offset from it, so each expected result follows from whole-second
 * arithmetic. Make builds header lists in the order given, which the cases about repeated fields
 * depend on.
 */
#include <gtest/gtest.h>

#include "platform/cache/cache_control.hpp"
#include "platform/cache/freshness.hpp"
#include "platform/cache/http_date.hpp"
#include "platform/cache/revalidation.hpp"

namespace platform::cache {
namespace {

using namespace std::chrono;

// Calls Add once per pair, in order, so a name given twice becomes two fields.
http::Headers Make(std::initializer_list<std::pair<const char*, const char*>> fields) {
  http::Headers h;
  for (auto [name, value] : fields) h.Add(name, value);
  return h;
}

// 2024-03-01 12:00:00 UTC and the same instant as an HTTP date.
const sys_seconds kT0 = sys_days(year(2024) / March / 1) + hours(12);
// The same instant as kT0, so a stored Date of kDate means the response carried no apparent age on
// arrival.
const char* const kDate = "Fri, 01 Mar 2024 12:00:00 GMT";

// The three accepted forms all denote nov6; the obsolete form's two-digit year 94 reads as 1994. A
// zone other than GMT, a day the month lacks, hour 25, trailing text, bare numbers and the empty
// string are all rejected.
TEST(HTTPDate, ReadsTheThreeFormsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<sys_seconds> want;
  };
  const sys_seconds nov6 = sys_days(year(1994) / November / 6) + hours(8) + minutes(49) + seconds(37);
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994", nov6},
      {kDate, kT0},
      {"Thu, 01 Jan 2037 00:00:00 GMT", sys_days(year(2037) / January / 1)},
      {"Sun, 06 Nov 1994 08:49:37 PST", std::nullopt},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHTTPDate(c.text), c.want);
  }
}

// Field names match in any case, and directive names are lowered while values keep their case. A
// quoted value loses its quotes and keeps its comma instead of being split there. Spaces around
// commas are trimmed. The later max-age=5 is absent from the result, so the first occurrence wins.
TEST(CacheControl, ParsesDirectivesFromEveryField) {
  http::Headers h = Make({{"Cache-Control", "Max-Age=60, no-cache=\"Set-Cookie, X\""},
                          {"cache-control", " private ,max-age=5"}});
  CacheControl cc = ParseCacheControl(h);
  EXPECT_EQ(cc, (CacheControl{{"max-age", "60"}, {"no-cache", "Set-Cookie, X"}, {"private", ""}}));
  EXPECT_EQ(DirectiveSeconds(cc, "max-age"), seconds(60));
  // A directive without a value, such as private, yields no seconds.
  EXPECT_EQ(DirectiveSeconds(cc, "private"), std::nullopt);
  // A value too large to hold is capped at 2^31 seconds rather than rejected.
  EXPECT_EQ(ParseDeltaSeconds("99999999999999999999999"), seconds(2147483648));
  // Anything but digits, even a decimal point, makes the value unreadable.
  EXPECT_EQ(ParseDeltaSeconds("1.5"), std::nullopt);
}

// Worked cases: max-age=60 is fresh at 59 s but stale at exactly 60, so "fresh" needs age below
// lifetime. Expires one hour after Date gives a 3600 s lifetime, so 59 min is fresh and 61 min is
// stale. max-age=10 overrides that hour, so 20 s is stale. An unreadable Expires, a missing Date,
// no lifetime at all, or response no-cache each give stale at age 0. Age 50 plus 11 s held is 61 ≥
// 60, which is stale. A Date ten minutes after arrival adds no age, so 59 s stays fresh.
TEST(Freshness, FollowsLifetimeAgeAndDirectives) {
  struct Case {
    const char* name;
    http::Headers stored;
    http::Headers request;
    seconds held;  // now minus the time the response arrived (at kT0)
    Freshness want;
  };
  // Request directives: no-cache gives transparent, neither fresh nor stale. max-age=30 cuts a 600
  // s lifetime, so 31 s is stale, but max-age=600 cannot lengthen a 10 s one. min-fresh=30 at age
  // 31 leaves 29 s, which is too little. max-stale=30 at age 80 is 20 s stale, which is allowed. A
  // bare max-stale accepts any staleness, even with no lifetime after 100 hours.
  const Case cases[] = {
      {"max-age within",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=60"}}),
       {},
       seconds(59),
       Freshness::fresh},
      {"max-age reached",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=60"}}),
       {},
       seconds(60),
       Freshness::stale},
      {"expires within",
       Make({{"Date", kDate}, {"Expires", "Fri, 01 Mar 2024 13:00:00 GMT"}}),
       {},
       minutes(59),
       Freshness::fresh},
      {"expires passed",
       Make({{"Date", kDate}, {"Expires", "Fri, 01 Mar 2024 13:00:00 GMT"}}),
       {},
       minutes(61),
       Freshness::stale},
      {"max-age beats expires",
       Make({{"Date", kDate}, {"Expires", "Fri, 01 Mar 2024 13:00:00 GMT"}, {"Cache-Control", "max-age=10"}}),
       {},
       seconds(20),
       Freshness::stale},
      {"bad expires is expired", Make({{"Date", kDate}, {"Expires", "0"}}), {}, seconds(0), Freshness::stale},
      {"no date", Make({{"Cache-Control", "max-age=60"}}), {}, seconds(0), Freshness::stale},
      {"no freshness information",
       Make({{"Date", kDate}, {"ETag", "\"x\""}}),
       {},
       seconds(0),
       Freshness::stale},
      {"response no-cache",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=60, no-cache"}}),
       {},
       seconds(0),
       Freshness::stale},
      {"age header counts",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=60"}, {"Age", "50"}}),
       {},
       seconds(11),
       Freshness::stale},
      {"date in the future",
       Make({{"Date", "Fri, 01 Mar 2024 12:10:00 GMT"}, {"Cache-Control", "max-age=60"}}),
       {},
       seconds(59),
       Freshness::fresh},
      {"request no-cache", Make({{"Date", kDate}, {"Cache-Control", "max-age=60"}}),
       Make({{"Cache-Control", "no-cache"}}), seconds(0), Freshness::transparent},
      {"request max-age narrows", Make({{"Date", kDate}, {"Cache-Control", "max-age=600"}}),
       Make({{"Cache-Control", "max-age=30"}}), seconds(31), Freshness::stale},
      {"request max-age does not widen", Make({{"Date", kDate}, {"Cache-Control", "max-age=10"}}),
       Make({{"Cache-Control", "max-age=600"}}), seconds(30), Freshness::stale},
      {"request min-fresh", Make({{"Date", kDate}, {"Cache-Control", "max-age=60"}}),
       Make({{"Cache-Control", "min-fresh=30"}}), seconds(31), Freshness::stale},
      {"request max-stale", Make({{"Date", kDate}, {"Cache-Control", "max-age=60"}}),
       Make({{"Cache-Control", "max-stale=30"}}), seconds(80), Freshness::fresh},
      {"request bare max-stale", Make({{"Date", kDate}}), Make({{"Cache-Control", "max-stale"}}), hours(100),
       Freshness::fresh},
      // A sender that repeats or decorates Age meant its first member.
      {"age list takes the first",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=3600"}, {"Age", "7200, 0"}}),
       {},
       seconds(0),
       Freshness::stale},
      {"age with a parameter",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=3600"}, {"Age", "7200;x"}}),
       {},
       seconds(0),
       Freshness::stale},
      {"age fields take the first",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=3600"}, {"Age", "7200"}, {"Age", "0"}}),
       {},
       seconds(0),
       Freshness::stale},
      {"age list led by zero",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=3600"}, {"Age", " 0 , 7200"}}),
       {},
       seconds(0),
       Freshness::fresh},
      {"unreadable age is none",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=3600"}, {"Age", "old, 7200"}}),
       {},
       seconds(0),
       Freshness::fresh},
      // must-revalidate: once stale, only the origin may say it is still good.
      {"max-stale against must-revalidate",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=1, must-revalidate"}}),
       Make({{"Cache-Control", "max-stale=1000"}}), seconds(3), Freshness::stale},
      {"bare max-stale against must-revalidate",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=1, must-revalidate"}}),
       Make({{"Cache-Control", "max-stale"}}), seconds(3), Freshness::stale},
      {"must-revalidate while fresh",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=10, must-revalidate"}}),
       Make({{"Cache-Control", "max-stale=1000"}}), seconds(3), Freshness::fresh},
  };
  // Age cases: only the first list member or first field counts, with a parameter after ';'
  // ignored. So 7200 against max-age=3600 is stale, while a leading 0 is fresh. An unreadable
  // first member means no Age at all, not the second one. With must-revalidate, a response aged 3
  // s against max-age=1 is stale whatever max-stale allows; while still fresh, it stays fresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetFreshness(c.stored, kT0, c.request, kT0 + c.held), c.want);
  }
}

// Age 30 plus 3 s held gives 33. A Date 10 s before arrival gives 10 + 3 = 13 and beats Age 2, so
// the larger of the two is used. With neither, only the 3 s held counts.
TEST(Freshness, CurrentAgeCountsFromTheOriginsAgeOrDate) {
  struct Case {
    const char* name;
    http::Headers stored;
    seconds want;  // 3 s after arrival at kT0
  };
  const Case cases[] = {
      {"origin age", Make({{"Date", kDate}, {"Age", "30"}}), seconds(33)},
      {"origin age list", Make({{"Date", kDate}, {"Age", "30, 0"}}), seconds(33)},
      {"date before arrival", Make({{"Date", "Fri, 01 Mar 2024 11:59:50 GMT"}}), seconds(13)},
      {"date wins over a smaller age", Make({{"Date", "Fri, 01 Mar 2024 11:59:50 GMT"}, {"Age", "2"}}),
       seconds(13)},
      {"neither", Make({{"Cache-Control", "max-age=60"}}), seconds(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CurrentAge(c.stored, kT0, kT0 + seconds(3)), c.want);
  }
}

// The window starts when the response goes stale: max-age 60 plus 100 allows 160 s but not 161.
// With no lifetime, the request's window of 10 runs from arrival. A bare directive allows any age
// even without Date. A window with no Date, or an unreadable value, allows nothing.
TEST(StaleIfError, AllowsWithinItsWindowFromEitherSide) {
  struct Case {
    const char* name;
    http::Headers stored;
    http::Headers request;
    seconds held;
    bool want;
  };
  const Case cases[] = {
      {"none", Make({{"Date", kDate}}), {}, seconds(1), false},
      {"response within",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=60, stale-if-error=100"}}),
       {},
       seconds(160),
       true},
      {"response beyond",
       Make({{"Date", kDate}, {"Cache-Control", "max-age=60, stale-if-error=100"}}),
       {},
       seconds(161),
       false},
      {"request within", Make({{"Date", kDate}}), Make({{"Cache-Control", "stale-if-error=10"}}), seconds(10),
       true},
      {"bare", Make({{"Cache-Control", "stale-if-error"}}), {}, hours(1000), true},
      {"no date", Make({{"Cache-Control", "stale-if-error=100"}}), {}, seconds(1), false},
      {"malformed", Make({{"Date", kDate}, {"Cache-Control", "stale-if-error=abc"}}), {}, seconds(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StaleIfErrorAllows(c.stored, kT0, c.request, kT0 + c.held), c.want);
  }
}

// A 304 refreshes the stored response for GET and HEAD, but passes through when nothing is stored.
// Any status below 500 passes through even when stale-if-error permits. A 500 serves the stored
// response only with that permission, and never for HEAD. With no status at all, HEAD and GET both
// fall back to the stored response when it is permitted and present, and otherwise fail.
TEST(Revalidation, ChoosesTheReply) {
  struct Case {
    const char* method;
    bool have_stored;
    std::optional<int> status;
    bool stale_if_error;
    Reply want;
  };
  const Case cases[] = {
      {"GET", true, 304, false, Reply::stored_refreshed},
      {"HEAD", true, 304, false, Reply::stored_refreshed},
      {"GET", false, 304, false, Reply::answer},
      {"GET", true, 200, true, Reply::answer},
      {"GET", true, 404, true, Reply::answer},
      {"GET", true, 500, true, Reply::stored_on_error},
      {"GET", true, 503, false, Reply::answer},
      {"HEAD", true, 500, true, Reply::answer},
      {"GET", true, std::nullopt, true, Reply::stored_on_error},
      {"HEAD", true, std::nullopt, true, Reply::stored_on_error},
      {"GET", true, std::nullopt, false, Reply::failure},
      {"GET", false, std::nullopt, true, Reply::failure},
  };
  for (const Case& c : cases) {
    // A missing status prints as -1.
    SCOPED_TRACE(::testing::Message() << c.method << " " << c.have_stored << " " << c.status.value_or(-1)
                                      << " " << c.stale_if_error);
    EXPECT_EQ(ChooseReply(c.method, c.have_stored, c.status, c.stale_if_error), c.want);
  }
}

// ETag becomes If-None-Match and Last-Modified becomes If-Modified-Since, appended after the
// request's own fields. A condition the request already has is kept and not added again, while the
// other is still added. A stored response without validators leaves the request unchanged.
TEST(Revalidation, AddsValidatorsTheRequestLacks) {
  http::Headers stored = Make({{"ETag", "\"v1\""}, {"Last-Modified", kDate}});
  EXPECT_EQ(
      WithValidators(Make({{"Accept", "text/html"}}), stored).Entries(),
      Make({{"Accept", "text/html"}, {"If-None-Match", "\"v1\""}, {"If-Modified-Since", kDate}}).Entries());
  EXPECT_EQ(WithValidators(Make({{"If-None-Match", "\"mine\""}}), stored).Entries(),
            Make({{"If-None-Match", "\"mine\""}, {"If-Modified-Since", kDate}}).Entries());
  EXPECT_EQ(WithValidators({}, Make({{"Date", kDate}})).Entries(), http::Headers{}.Entries());
}

// Stored fields the answer does not name keep their values and order. Each name the answer carries
// replaces every stored field of that name, so two Set-Cookie fields become one, and the answer's
// fields are appended in the answer's order. The answer's Content-Length is ignored. Connection,
// the X-Hop it lists and Keep-Alive are not taken.
TEST(Revalidation, RefreshesEndToEndHeadersOnly) {
  http::Headers stored = Make({{"Date", kDate},
                               {"Content-Length", "1000"},
                               {"Cache-Control", "max-age=1"},
                               {"Set-Cookie", "a=1"},
                               {"Set-Cookie", "b=2"},
                               {"X-Kept", "yes"}});
  http::Headers answer = Make({{"Date", "Fri, 01 Mar 2024 13:00:00 GMT"},
                               {"Content-Length", "0"},
                               {"Connection", "keep-alive, X-Hop"},
                               {"X-Hop", "1"},
                               {"Keep-Alive", "timeout=5"},
                               {"Set-Cookie", "c=3"},
                               {"Cache-Control", "max-age=60"}});
  EXPECT_EQ(RefreshedHeaders(stored, answer).Entries(), Make({{"Content-Length", "1000"},
                                                              {"X-Kept", "yes"},
                                                              {"Date", "Fri, 01 Mar 2024 13:00:00 GMT"},
                                                              {"Set-Cookie", "c=3"},
                                                              {"Cache-Control", "max-age=60"}})
                                                            .Entries());
}

// A strong tag in the answer must equal a strong stored tag, while a weak answer matches by the
// quoted part whether the stored tag is weak or strong. A tag never matches a stored response
// without one. Dates must be equal. An answer with no validator selects only when the stored
// response has none, or when only_stored_validators is set.
TEST(Revalidation, A304RefreshesOnlyTheResponseItNames) {
  struct Case {
    const char* name;
    http::Headers stored;
    http::Headers answer;
    bool only_stored_validators;
    bool want;
  };
  const http::Headers tagged = Make({{"ETag", "\"a\""}, {"Last-Modified", kDate}});
  const http::Headers weak = Make({{"ETag", "W/\"a\""}});
  const http::Headers dated = Make({{"Last-Modified", kDate}});
  const Case cases[] = {
      {"same strong tag", tagged, Make({{"ETag", "\"a\""}}), false, true},
      {"other strong tag", tagged, Make({{"ETag", "\"b\""}}), false, false},
      {"other strong tag for our own condition", tagged, Make({{"ETag", "\"b\""}}), true, false},
      {"strong tag against a weak one", weak, Make({{"ETag", "\"a\""}}), false, false},
      {"weak tag against a strong one", tagged, Make({{"ETag", "W/\"a\""}}), false, true},
      {"weak tag against a weak one", weak, Make({{"ETag", "W/\"a\""}}), false, true},
      {"tag against none", dated, Make({{"ETag", "\"a\""}}), false, false},
      {"same date", dated, Make({{"Last-Modified", kDate}}), false, true},
      {"other date", dated, Make({{"Last-Modified", "Thu, 29 Feb 2024 10:00:00 GMT"}}), false, false},
      {"no validator, stored has one", tagged, Make({{"Date", kDate}}), false, false},
      {"no validator, answering our own", tagged, Make({{"Date", kDate}}), true, true},
      {"no validator on either side", Make({{"Date", kDate}}), Make({{"Date", kDate}}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RefreshSelects(c.stored, c.answer, c.only_stored_validators), c.want);
  }
}

// Removed: every field named in any Connection field, whatever the case of either name, plus
// Keep-Alive, Proxy-Connection, TE, Transfer-Encoding, Upgrade, Proxy-Authenticate and
// X-From-Cache. Everything else keeps its order.
TEST(Revalidation, StoresNoFieldOfOneConnection) {
  http::Headers response = Make({{"Date", kDate},
                                 {"Connection", "keep-alive, X-Hop, Upgrade"},
                                 {"connection", "x-other"},
                                 {"X-Hop", "1"},
                                 {"X-Other", "2"},
                                 {"Keep-Alive", "timeout=5"},
                                 {"Proxy-Connection", "keep-alive"},
                                 {"TE", "trailers"},
                                 {"Transfer-Encoding", "chunked"},
                                 {"Upgrade", "h2c"},
                                 {"Proxy-Authenticate", "Basic"},
                                 {"X-From-Cache", "1"},
                                 {"Set-Cookie", "a=1"},
                                 {"X-Kept", "yes"}});
  EXPECT_EQ(StorableHeaders(response).Entries(),
            Make({{"Date", kDate}, {"Set-Cookie", "a=1"}, {"X-Kept", "yes"}}).Entries());
}

TEST(Vary, MatchesOnlyTheSameValues) {
  http::Headers request = Make({{"Accept-Language", "en"}, {"Accept", "text/html"}});
  http::Headers stored = Make({{"Vary", "Accept-Language, accept-encoding"}});
  // Only fields the request actually has are recorded, so Accept-Encoding, named in Vary but
  // absent, is left out.
  http::Headers varied = VariedFields(stored, request);
  EXPECT_EQ(varied.Entries(), Make({{"Accept-Language", "en"}}).Entries());
  EXPECT_TRUE(VaryMatches(stored, varied, request));
  EXPECT_FALSE(VaryMatches(stored, varied, Make({{"Accept-Language", "de"}})));
  // A field missing when the response was stored must still be missing, so a request that gains
  // Accept-Encoding no longer matches.
  EXPECT_FALSE(VaryMatches(stored, varied, Make({{"Accept-Language", "en"}, {"Accept-Encoding", "gzip"}})));
  EXPECT_TRUE(VaryMatches(http::Headers{}, http::Headers{}, request));
  // An empty Vary matches any request, while "*" matches none.
  EXPECT_FALSE(VaryMatches(Make({{"Vary", "*"}}), http::Headers{}, http::Headers{}));
}

TEST(CanStore, NoStoreOnEitherSideForbids) {
  // The first argument holds the request's headers and the second the response's; private alone
  // does not forbid storing.
  EXPECT_TRUE(CanStore({}, Make({{"Cache-Control", "private, max-age=60"}})));
  EXPECT_FALSE(CanStore({}, Make({{"Cache-Control", "max-age=60, no-store"}})));
  EXPECT_FALSE(CanStore(Make({{"Cache-Control", "no-store"}}), {}));
}

}  // namespace
}  // namespace platform::cache

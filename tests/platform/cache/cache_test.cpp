/*
 * Drives CachingTransport end to end, with a scripted FakeNetwork in place of the origin, a
 * FakeClock that tests move by hand, and a DiskStore in a temporary directory. Each test queues
 * origin answers, sends requests through the fixture's Send or Fetch, then checks what the caller
 * got, how many requests reached the network (seen), and which files the store left on disk.
 * Storing is tied to how the body is consumed, so tests read and close bodies before counting
 * files. CacheSequences runs the same pieces as a table of timed steps, each case with its own
 * directory, network and clock.
 */
#include "platform/cache/cache.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace platform::cache {
namespace {

using namespace std::chrono;
using testing_support::FakeClock;
using testing_support::TempDir;

// kDate is kT0 written as an HTTP date, so a response dated kDate has age zero while the clock
// still reads kT0, and all freshness arithmetic in these tests counts from that instant.
const sys_seconds kT0 = sys_days(year(2024) / March / 1) + hours(12);
const char* const kDate = "Fri, 01 Mar 2024 12:00:00 GMT";
const char* const kURL = "https://example.test/page";

// One scripted origin reply; when error is set RoundTrip fails with it and the other fields are
// ignored, which is how the cases stage a network failure (their status 0 is never used).
struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<Error> error;
};

// Records each request before answering it, so seen counts every trip to the origin, including
// ones that then fail; answers are consumed front first, one per trip.
class FakeNetwork final : public http::Transport {
 public:
  Result<http::Response> RoundTrip(const http::Request& request) override {
    seen.push_back(request);
    // An empty queue fails the call, so a step that expects to be answered from the store scripts
    // nothing, and any stray network trip surfaces as an error instead of passing.
    if (answers.empty()) return Fail("no answer scripted");
    Answer a = answers.front();
    answers.pop_front();
    if (a.error) return std::unexpected(*a.error);
    http::Response r;
    r.status = a.status;
    r.reason = std::string(http::StatusText(a.status));
    for (auto& [name, value] : a.headers) r.headers.Add(name, value);
    r.body = std::make_unique<io::StringReader>(a.body);
    return r;
  }
  std::deque<Answer> answers;
  std::vector<http::Request> seen;
};

class CacheTest : public ::testing::Test {
 protected:
  // Builds a GET or other request for kURL and replaces its headers with exactly the given ones,
  // then passes it through the cache; the body is left unread for the caller.
  Result<http::Response> Send(std::string method = "GET", http::Headers headers = {}) {
    auto request = http::NewRequest(Context::Background(), std::move(method), kURL);
    EXPECT_TRUE(request.has_value());
    request->headers = std::move(headers);
    return cache.RoundTrip(*request);
  }
  // Sends a GET and reads the whole body.
  std::string Fetch(http::Headers headers = {}, Result<http::Response>* out = nullptr) {
    auto r = Send("GET", std::move(headers));
    if (!r) return "error: " + r.error().message;
    auto body = io::ReadAll(*r->body);
    // Closing after reading everything is the order the cache needs to finish an entry; tests that
    // count files right after Fetch depend on it.
    r->body->Close();
    std::string text = body ? *body : "read error";
    // The response is handed back only after its body was drained, so callers inspecting it
    // through out look at status and headers only.
    if (out) *out = std::move(r);
    return text;
  }
  // Counts every name in the directory, temporaries included, so a stray temporary file would also
  // raise the count.
  std::size_t Files() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }

  TempDir dir;
  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  FakeClock clock{kT0};
  // Declared after dir because members are initialised in declaration order and the store needs
  // dir's path; cache comes last for the same reason, needing network, store and clock already
  // built.
  std::shared_ptr<DiskStore> store = std::make_shared<DiskStore>(dir.path());
  CachingTransport cache{network, store, clock, Marking::on};
};

// max-age=60 with Date equal to the clock keeps the page fresh for 60 seconds; within that the
// store answers with the stored status, reason and headers plus X-From-Cache, and the network
// count stays at 1.
TEST_F(CacheTest, FreshPageComesFromTheStoreMarked) {
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "page", {}}};
  Result<http::Response> first = Fail("unset");
  EXPECT_EQ(Fetch({}, &first), "page");
  EXPECT_FALSE(first->headers.Has("X-From-Cache"));

  // 59 seconds is one short of max-age=60, the last whole second that is still fresh.
  clock.now += seconds(59);
  Result<http::Response> second = Fail("unset");
  EXPECT_EQ(Fetch({}, &second), "page");
  EXPECT_EQ(network->seen.size(), 1u);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->reason, "OK");
  EXPECT_EQ(second->headers.Get("X-From-Cache"), "1");
  EXPECT_EQ(second->headers.Get("Cache-Control"), "max-age=60");

  // A later run with an empty memory finds it on disk.
  CachingTransport later(network, std::make_shared<DiskStore>(dir.path()), clock, Marking::on);
  // A new transport over a new DiskStore shares nothing in memory with the first, so this hit can
  // only come from the file on disk.
  auto third = later.RoundTrip(*http::NewRequest(Context::Background(), "GET", kURL));
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->headers.Get("X-From-Cache"), "1");
  EXPECT_EQ(network->seen.size(), 1u);
}

// Only 6 of the 19 body bytes are read before Close, so the cache never sees the end: no file is
// written, the next GET goes to the network for the second answer, and that one, read in full, is
// stored.
TEST_F(CacheTest, BodyClosedEarlyLeavesNoEntry) {
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "<head></head><body>", {}},
                      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "again", {}}};
  auto r = Send();
  char buf[6];
  ASSERT_TRUE(r->body->Read(buf).has_value());
  r->body->Close();
  EXPECT_EQ(Files(), 0u);
  EXPECT_EQ(Fetch(), "again");
  EXPECT_EQ(network->seen.size(), 2u);
  EXPECT_EQ(Files(), 1u);
}

TEST_F(CacheTest, BodyWithItsLengthReadIsStoredWithoutWaitingForTheEnd) {
  // The head parser stops at the head's end tag; on a short page that is the
  // last byte, and it never asks again to see the end of input.
  network->answers = {{200,
                       {{"Date", kDate}, {"Cache-Control", "max-age=60"}, {"Content-Length", "11"}},
                       "<head></head>",
                       {}}};
  auto r = Send();
  char buf[11];
  // Content-Length says 11 while the scripted body has 13 bytes; one read of 11 reaches the
  // declared length, which is taken as the end, so the stored body is the first 11 bytes.
  ASSERT_EQ(*r->body->Read(buf), 11u);
  r->body->Close();
  ASSERT_EQ(Files(), 1u);
  EXPECT_EQ(DiskStore(dir.path()).Get(kURL)->body, "<head></hea");

  // A body that ends before its length is cut short: not stored.
  std::filesystem::remove(store->PathFor(kURL));
  // A fresh store and transport so nothing kept in memory from the first half can answer; only the
  // network queue and the directory carry over.
  store = std::make_shared<DiskStore>(dir.path());
  CachingTransport fresh(network, store, clock, Marking::on);
  network->answers = {
      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}, {"Content-Length", "100"}}, "short", {}}};
  // Declared 100 bytes, delivered 5: input ends before the length, so the caller still gets the 5
  // bytes but no file is written.
  auto cut = fresh.RoundTrip(*http::NewRequest(Context::Background(), "GET", kURL));
  EXPECT_EQ(*io::ReadAll(*cut->body), "short");
  EXPECT_EQ(Files(), 0u);
}

TEST_F(CacheTest, BodyWithoutLengthIsStoredOnceTheTransportKnowsItsEnd) {
  // A decompressed or chunked answer has no length; the reader stops at the
  // last byte without asking for the end of input.
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "<head></head>", {}}};
  auto r = Send();
  char buf[13];
  // A 13-byte buffer for the 13-byte body returns everything in one read; no later read asks for
  // end of input, yet Close stores the entry because the transport below knows the body ended.
  ASSERT_EQ(*r->body->Read(buf), 13u);
  r->body->Close();
  ASSERT_EQ(Files(), 1u);
  EXPECT_EQ(DiskStore(dir.path()).Get(kURL)->body, "<head></head>");
}

// One byte over 16 MiB; the caller still receives every byte, but no file appears, so the store's
// bound on an entry is no more than 16 MiB.
TEST_F(CacheTest, HugeBodyIsPassedOnButNotStored) {
  std::string huge((16 << 20) + 1, 'x');
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, huge, {}}};
  auto r = Send();
  EXPECT_EQ(io::ReadAll(*r->body)->size(), huge.size());
  r->body->Close();
  EXPECT_EQ(Files(), 0u);
}

// With no max-age or Expires the stored page is stale five minutes on, so the cache revalidates
// with both stored validators; the 304's headers replace the stored ones (X-A becomes new, Date
// moves) while the stored body is served as a 200.
TEST_F(CacheTest, StalePageIsRevalidatedAnd304GivesTheStoredBody) {
  network->answers = {
      {200,
       {{"Date", kDate},
        {"ETag", "\"v1\""},
        {"Last-Modified", "Thu, 29 Feb 2024 10:00:00 GMT"},
        {"X-A", "old"}},
       "stored page",
       {}},
      {304, {{"Date", "Fri, 01 Mar 2024 12:05:00 GMT"}, {"X-A", "new"}, {"Content-Length", "0"}}, "", {}},
  };
  EXPECT_EQ(Fetch(), "stored page");
  // Nothing was stored before the first request, so it carries no validator.
  EXPECT_FALSE(network->seen[0].headers.Has("If-None-Match"));

  clock.now += minutes(5);
  Result<http::Response> second = Fail("unset");
  EXPECT_EQ(Fetch({}, &second), "stored page");
  ASSERT_EQ(network->seen.size(), 2u);
  EXPECT_EQ(network->seen[1].headers.Get("If-None-Match"), "\"v1\"");
  EXPECT_EQ(network->seen[1].headers.Get("If-Modified-Since"), "Thu, 29 Feb 2024 10:00:00 GMT");
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->headers.Get("X-From-Cache"), "1");
  EXPECT_EQ(second->headers.Get("X-A"), "new");
  EXPECT_EQ(second->headers.Get("Date"), "Fri, 01 Mar 2024 12:05:00 GMT");

  // The refreshed headers were written back.
  auto entry = DiskStore(dir.path()).Get(kURL);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->headers.Get("X-A"), "new");
  // The marking header is added on the way out only and never written into the stored entry.
  EXPECT_FALSE(entry->headers.Has("X-From-Cache"));
}

// The first page has no freshness, so the second Fetch revalidates at kT0; the 304 brings
// max-age=600 dated kT0, making the entry fresh until kT0 plus 600, so the third Fetch ten seconds
// later is served from the store and the network count stays at 2.
TEST_F(CacheTest, A304ThatGrantsFreshnessSavesTheNextRequest) {
  network->answers = {{200, {{"Date", kDate}, {"ETag", "\"v1\""}}, "page", {}},
                      {304, {{"Date", kDate}, {"Cache-Control", "max-age=600"}}, "", {}}};
  Fetch();
  EXPECT_EQ(Fetch(), "page");
  clock.now += seconds(10);
  EXPECT_EQ(Fetch(), "page");
  EXPECT_EQ(network->seen.size(), 2u);
}

// Each case gets its own directory, network and clock so entries cannot leak between cases; the
// stored page has max-age=0 and the failure comes 60 seconds later, inside a stale-if-error window
// of 600 but past one of 10.
TEST_F(CacheTest, StaleIfErrorStandsInForFailures) {
  struct Case {
    const char* name;
    const char* cache_control;
    Answer failure;
    std::string want;
    bool entry_left;
  };
  const Case cases[] = {
      {"500 allowed", "max-age=0, stale-if-error=600", {500, {}, "oops", {}}, "stored", true},
      {"network down allowed",
       "max-age=0, stale-if-error=600",
       {0, {}, "", MakeError("connection refused")},
       "stored",
       true},
      {"404 is an answer", "max-age=0, stale-if-error=600", {404, {}, "gone", {}}, "gone", true},
      {"window passed", "max-age=0, stale-if-error=10", {500, {}, "oops", {}}, "oops", true},
      {"500 not allowed", "max-age=0", {500, {}, "oops", {}}, "oops", true},
      {"network down not allowed",
       "max-age=0",
       {0, {}, "", MakeError("connection refused")},
       "error: connection refused",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir own;
    auto net = std::make_shared<FakeNetwork>();
    FakeClock clk{kT0};
    CachingTransport t(net, std::make_shared<DiskStore>(own.path()), clk, Marking::on);
    // The failure is only reached because the first answer, stored with max-age=0, is already
    // stale at the second request.
    net->answers = {{200, {{"Date", kDate}, {"Cache-Control", c.cache_control}}, "stored", {}}, c.failure};
    auto first = t.RoundTrip(*http::NewRequest(Context::Background(), "GET", kURL));
    ASSERT_TRUE(io::ReadAll(*first->body).has_value());
    clk.now += seconds(60);
    auto second = t.RoundTrip(*http::NewRequest(Context::Background(), "GET", kURL));
    // A failed call is rendered as the same error text Fetch produces, so error and body cases
    // compare as plain strings.
    std::string got = second ? *io::ReadAll(*second->body) : "error: " + second.error().message;
    EXPECT_EQ(got, c.want);
    if (second && got == "stored") {
      EXPECT_EQ(second->headers.Get("X-From-Cache"), "1");
    }
    // Only a network failure without stale-if-error leaves no entry at the key; replies from the
    // origin, a 404 or 500, used or not, leave one.
    EXPECT_EQ(DiskStore(own.path()).Get(kURL).has_value(), c.entry_left);
  }
}

// The first reply says no-store and leaves no file; the second is stored; the third request itself
// asks no-store and no-cache, so it goes to the network despite the fresh entry, and afterwards
// the directory is empty again.
TEST_F(CacheTest, NoStoreKeepsNothing) {
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60, no-store"}}, "secret", {}},
                      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "public", {}},
                      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "asked not to", {}}};
  EXPECT_EQ(Fetch(), "secret");
  EXPECT_EQ(Files(), 0u);
  EXPECT_EQ(Fetch(), "public");
  EXPECT_EQ(Files(), 1u);
  http::Headers no_store;
  no_store.Add("Cache-Control", "no-store, no-cache");
  EXPECT_EQ(Fetch(no_store), "asked not to");
  EXPECT_EQ(Files(), 0u);
}

// Vary: Accept-Language makes the request's value part of the match: the German request misses the
// English entry and goes out with no validator, and the repeated German request is then answered
// from the store.
TEST_F(CacheTest, VaryKeepsVariantsApart) {
  network->answers = {
      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}, {"Vary", "Accept-Language"}}, "english", {}},
      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}, {"Vary", "Accept-Language"}}, "deutsch", {}}};
  http::Headers en, de;
  en.Add("Accept-Language", "en");
  de.Add("Accept-Language", "de");
  EXPECT_EQ(Fetch(en), "english");
  EXPECT_EQ(Fetch(en), "english");
  EXPECT_EQ(network->seen.size(), 1u);
  EXPECT_EQ(Fetch(de), "deutsch");
  EXPECT_EQ(network->seen.size(), 2u);
  EXPECT_FALSE(network->seen[1].headers.Has("If-None-Match"));
  EXPECT_EQ(Fetch(de), "deutsch");
  EXPECT_EQ(network->seen.size(), 2u);
}

// Each case begins by storing a fresh GET entry; a POST, DELETE or ranged GET then reaches the
// network unconditionally, returns the origin's reply unmarked, and leaves the directory empty.
// The fixture's store is shared across cases, which works because each case ends with zero files.
TEST_F(CacheTest, OtherRequestsPassThroughAndDropTheEntry) {
  struct Case {
    const char* name;
    const char* method;
    bool range;
  };
  const Case cases[] = {{"POST", "POST", false}, {"DELETE", "DELETE", false}, {"ranged GET", "GET", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    network->seen.clear();
    network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "page", {}},
                        {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "reply", {}}};
    Fetch();
    ASSERT_EQ(Files(), 1u);
    http::Headers h;
    if (c.range) h.Add("Range", "bytes=0-10");
    auto r = Send(c.method, h);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*io::ReadAll(*r->body), "reply");
    EXPECT_EQ(network->seen.size(), 2u);
    EXPECT_EQ(Files(), 0u);
    EXPECT_FALSE(r->headers.Has("X-From-Cache"));
  }
}

// HEAD responses are stored under a key with the method in front of the URL while GET uses the
// bare URL, so neither answers the other; the second HEAD comes from the store.
TEST_F(CacheTest, HeadIsStoredUnderItsOwnKey) {
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "", {}}};
  auto first = Send("HEAD");
  ASSERT_TRUE(first.has_value());
  auto second = Send("HEAD");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->headers.Get("X-From-Cache"), "1");
  EXPECT_EQ(network->seen.size(), 1u);
  EXPECT_TRUE(DiskStore(dir.path()).Get("HEAD https://example.test/page").has_value());
  EXPECT_FALSE(DiskStore(dir.path()).Get(kURL).has_value());
}

// Request/response sequences on one URL: each step may move the clock, sends
// one request, scripts what the origin answers (nothing when the step must
// be answered from the store) and checks what the caller gets.
TEST(CacheSequences, FollowTheCachingRules) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // later is added to the clock before the request; origin lists exactly the answers the step may
  // use, and the loop checks that every one of them was asked for, no more and no fewer.
  struct Step {
    seconds later;
    const char* method;
    Fields request;
    std::vector<Answer> origin;
    int want_status;
    std::string want_body;
    // Fields the caller must see; an empty value means the field is absent.
    Fields want_fields;
  };
  // In the validator cases, a 304 to the caller's own If-None-Match for a tag other than the
  // stored one is passed back as is and leaves the entry stale; one for the stored tag refreshes
  // the entry and yields its 200; a 304 naming a tag the cache did not send makes it refetch in
  // full.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // max-age=100000 keeps anything dated kDate fresh across the few seconds these cases span, so a
  // miss can only come from the rule under test.
  const Fields kFresh = {{"Date", kDate}, {"Cache-Control", "max-age=100000"}};
  // Worked ages: an origin Age of 30 plus 3 seconds in store gives 33; with no origin Age the
  // first reply carries none and three seconds later Age 3 is sent; an Age list of 7200, 0 counts
  // as older than max-age=3600, so one second later the GET refetches. must-revalidate wins over
  // the request's max-stale=1000 at 3 seconds past max-age=1.
  const Case cases[] = {
      {"age of a stored response is its current age",
       {{seconds(0),
         "GET",
         {},
         {{200, {{"Date", kDate}, {"Cache-Control", "max-age=100000"}, {"Age", "30"}}, "A", {}}},
         200,
         "A",
         {{"Age", "30"}}},
        {seconds(3), "GET", {}, {}, 200, "A", {{"Age", "33"}, {"X-From-Cache", "1"}}}}},
      {"age is sent without an origin age",
       {{seconds(0), "GET", {}, {{200, kFresh, "A", {}}}, 200, "A", {{"Age", ""}}},
        {seconds(3), "GET", {}, {}, 200, "A", {{"Age", "3"}}}}},
      {"age list makes the response old",
       {{seconds(0),
         "GET",
         {},
         {{200, {{"Date", kDate}, {"Cache-Control", "max-age=3600"}, {"Age", "7200, 0"}}, "A", {}}},
         200,
         "A",
         {}},
        {seconds(1), "GET", {}, {{200, kFresh, "B", {}}}, 200, "B", {}}}},
      {"max-stale does not beat must-revalidate",
       {{seconds(0),
         "GET",
         {},
         {{200, {{"Date", kDate}, {"Cache-Control", "max-age=1, must-revalidate"}}, "A", {}}},
         200,
         "A",
         {}},
        {seconds(3),
         "GET",
         {{"Cache-Control", "max-stale=1000"}},
         {{200, kFresh, "B", {}}},
         200,
         "B",
         {{"X-From-Cache", ""}}}}},
      {"POST drops a stored HEAD response",
       {{seconds(0),
         "HEAD",
         {},
         {{200, {{"Date", kDate}, {"Cache-Control", "max-age=3600"}}, "", {}}},
         200,
         "",
         {}},
        {seconds(0), "HEAD", {}, {}, 200, "", {{"X-From-Cache", "1"}}},
        {seconds(0), "POST", {}, {{200, {}, "posted", {}}}, 200, "posted", {}},
        {seconds(0),
         "HEAD",
         {},
         {{200, {{"Date", kDate}, {"Cache-Control", "max-age=3600"}}, "", {}}},
         200,
         "",
         {{"X-From-Cache", ""}}}}},
      {"304 for the caller's own validator is passed through",
       {{seconds(0),
         "GET",
         {},
         {{200, {{"Date", kDate}, {"ETag", "\"a\""}, {"Cache-Control", "max-age=1"}}, "A", {}}},
         200,
         "A",
         {}},
        {seconds(3),
         "GET",
         {{"If-None-Match", "\"b\""}},
         {{304, {{"Date", kDate}, {"ETag", "\"b\""}, {"Cache-Control", "max-age=3600"}}, "", {}}},
         304,
         "",
         {{"ETag", "\"b\""}, {"X-From-Cache", ""}}},
        // The stored response was left as it was: still stale, still "a".
        {seconds(0),
         "GET",
         {},
         {{304, {{"Date", kDate}, {"ETag", "\"a\""}, {"Cache-Control", "max-age=60"}}, "", {}}},
         200,
         "A",
         {{"ETag", "\"a\""}, {"X-From-Cache", "1"}}},
        {seconds(10), "GET", {}, {}, 200, "A", {{"X-From-Cache", "1"}}}}},
      {"304 for the caller's validator naming the stored response refreshes it",
       {{seconds(0),
         "GET",
         {},
         {{200, {{"Date", kDate}, {"ETag", "\"a\""}, {"Cache-Control", "max-age=1"}}, "A", {}}},
         200,
         "A",
         {}},
        {seconds(3),
         "GET",
         {{"If-None-Match", "\"a\""}},
         {{304, {{"Date", kDate}, {"ETag", "\"a\""}, {"Cache-Control", "max-age=3600"}}, "", {}}},
         200,
         "A",
         {{"X-From-Cache", "1"}}},
        {seconds(10), "GET", {}, {}, 200, "A", {{"X-From-Cache", "1"}}}}},
      {"304 naming another response to the cache's validator refetches",
       {{seconds(0),
         "GET",
         {},
         {{200, {{"Date", kDate}, {"ETag", "\"a\""}, {"Cache-Control", "max-age=1"}}, "A", {}}},
         200,
         "A",
         {}},
        {seconds(3),
         "GET",
         {},
         {{304, {{"Date", kDate}, {"ETag", "\"b\""}}, "", {}},
          {200, {{"Date", kDate}, {"ETag", "\"b\""}, {"Cache-Control", "max-age=60"}}, "B", {}}},
         200,
         "B",
         {{"ETag", "\"b\""}, {"X-From-Cache", ""}}},
        {seconds(1), "GET", {}, {}, 200, "B", {{"X-From-Cache", "1"}}}}},
      {"fields of one connection are not stored",
       {{seconds(0),
         "GET",
         {},
         {{200,
           {{"Date", kDate},
            {"Cache-Control", "max-age=60"},
            {"Connection", "X-Hop, close"},
            {"X-Hop", "1"},
            {"Keep-Alive", "timeout=5"},
            {"Proxy-Connection", "keep-alive"},
            {"Upgrade", "h2c"},
            {"X-Kept", "yes"}},
           "A",
           {}}},
         200,
         "A",
         {{"X-Hop", "1"}}},
        {seconds(1),
         "GET",
         {},
         {},
         200,
         "A",
         {{"X-From-Cache", "1"},
          {"X-Kept", "yes"},
          {"Connection", ""},
          {"X-Hop", ""},
          {"Keep-Alive", ""},
          {"Proxy-Connection", ""},
          {"Upgrade", ""}}}}},
  };
  // Each case starts from an empty directory, network and clock, so steps chain state only within
  // a case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir own;
    auto net = std::make_shared<FakeNetwork>();
    FakeClock clk;
    CachingTransport t(net, std::make_shared<DiskStore>(own.path()), clk, Marking::on);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(::testing::Message() << "step " << i + 1);
      clk.now += step.later;
      // assign replaces the whole queue, so answers a step did not use are never left for the next
      // one.
      net->answers.assign(step.origin.begin(), step.origin.end());
      // Counting from here makes the check below measure only this step's trips to the origin.
      std::size_t asked = net->seen.size();
      auto request = http::NewRequest(Context::Background(), step.method, kURL);
      for (const auto& [name, value] : step.request) request->headers.Add(name, value);
      auto r = t.RoundTrip(*request);
      ASSERT_TRUE(r.has_value()) << r.error().message;
      auto body = io::ReadAll(*r->body);
      r->body->Close();
      EXPECT_EQ(net->seen.size() - asked, step.origin.size());
      EXPECT_EQ(r->status, step.want_status);
      EXPECT_EQ(body.value_or("read error"), step.want_body);
      for (const auto& [name, value] : step.want_fields) {
        EXPECT_EQ(r->headers.Get(name), value) << name;
      }
    }
  }
}

// A file at the entry's exact name that is not an entry counts as a miss, not an error: the GET
// goes to the network and succeeds.
TEST_F(CacheTest, UnreadableEntryFileIsAMiss) {
  // The name comes from PathFor, so the garbage lands exactly where kURL's entry would be.
  dir.Write(std::filesystem::path(store->PathFor(kURL)).filename(), "garbage");
  network->answers = {
      {200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "fresh from the network", {}}};
  EXPECT_EQ(Fetch(), "fresh from the network");
  EXPECT_EQ(network->seen.size(), 1u);
}

// Marking::off changes only the header: the second GET is still served from the store, as the
// unchanged network count shows.
TEST_F(CacheTest, WithoutMarkingNoHeaderIsAdded) {
  CachingTransport plain(network, store, clock, Marking::off);
  network->answers = {{200, {{"Date", kDate}, {"Cache-Control", "max-age=60"}}, "page", {}}};
  auto first = plain.RoundTrip(*http::NewRequest(Context::Background(), "GET", kURL));
  ASSERT_TRUE(io::ReadAll(*first->body).has_value());
  auto second = plain.RoundTrip(*http::NewRequest(Context::Background(), "GET", kURL));
  EXPECT_FALSE(second->headers.Has("X-From-Cache"));
  EXPECT_EQ(network->seen.size(), 1u);
}

}  // namespace
}  // namespace platform::cache

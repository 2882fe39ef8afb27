#include "platform/retry/policy.hpp"

#include <gtest/gtest.h>

namespace platform::retry {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Result<http::Response> Answer(int status, std::string retry_after = "") {
  http::Response r;
  r.status = status;
  if (!retry_after.empty()) r.headers.Add("Retry-After", retry_after);
  r.body = std::make_unique<io::StringReader>("");
  return r;
}

Result<http::Response> Failure(ErrorKind kind) {
  // Errors reach the policy wrapped by the inner client.
  return std::unexpected(Wrap("Get \"http://h/\"", MakeError("failure", kind)));
}

TEST(RetryPolicy, DecidesByContextErrorKindAndStatus) {
  struct Case {
    const char* name;
    bool canceled;
    std::optional<int> status;  // nullopt: a transport error of `kind`
    ErrorKind kind;
    RetryVerdict want;
  };
  const Case cases[] = {
      {"200", false, 200, ErrorKind::other, RetryVerdict::stop},
      {"101", false, 101, ErrorKind::other, RetryVerdict::stop},
      {"302", false, 302, ErrorKind::other, RetryVerdict::stop},
      {"404", false, 404, ErrorKind::other, RetryVerdict::stop},
      {"501", false, 501, ErrorKind::other, RetryVerdict::stop},
      {"429", false, 429, ErrorKind::other, RetryVerdict::retry},
      {"0", false, 0, ErrorKind::other, RetryVerdict::retry},
      {"500", false, 500, ErrorKind::other, RetryVerdict::retry},
      {"503", false, 503, ErrorKind::other, RetryVerdict::retry},
      {"599", false, 599, ErrorKind::other, RetryVerdict::retry},
      {"refused", false, std::nullopt, ErrorKind::other, RetryVerdict::retry},
      {"redirects", false, std::nullopt, ErrorKind::too_many_redirects, RetryVerdict::stop},
      {"scheme", false, std::nullopt, ErrorKind::unsupported_protocol, RetryVerdict::stop},
      {"certificate", false, std::nullopt, ErrorKind::untrusted_certificate, RetryVerdict::stop},
      {"canceled with 503", true, 503, ErrorKind::other, RetryVerdict::stop},
      {"canceled with refusal", true, std::nullopt, ErrorKind::other, RetryVerdict::stop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context ctx = Context::WithCancel();
    if (c.canceled) ctx.Cancel();
    RetryDecision d = DefaultRetryPolicy(ctx, c.status ? Answer(*c.status) : Failure(c.kind));
    EXPECT_EQ(d.verdict, c.want);
    if (c.canceled) {
      ASSERT_TRUE(d.error.has_value());
      EXPECT_EQ(d.error->message, "context canceled");
    } else {
      EXPECT_FALSE(d.error.has_value());
    }
  }
}

TEST(RetryAfter, ReadsOnlyWholeDecimalSeconds) {
  struct Case {
    const char* value;
    std::optional<seconds> want;
  };
  const Case cases[] = {
      {"120", seconds(120)},
      {"0", seconds(0)},
      {"007", seconds(7)},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1.5", std::nullopt},
      {" 5", std::nullopt},
      {"5s", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseRetryAfter(c.value), c.want);
  }
}

TEST(Backoff, DoublesUpToTheLimitUnlessTheServerSaysHowLong) {
  struct Case {
    const char* name;
    int index;
    int status;
    const char* retry_after;
    milliseconds want;
  };
  const Case cases[] = {
      {"first", 0, 500, "", seconds(1)},
      {"second", 1, 500, "", seconds(2)},
      {"fourth", 3, 500, "", seconds(8)},
      {"capped", 5, 500, "", seconds(30)},
      {"far beyond", 70, 500, "", seconds(30)},
      {"503 retry-after", 0, 503, "120", seconds(120)},
      {"429 retry-after uncapped", 3, 429, "3600", seconds(3600)},
      {"500 ignores retry-after", 0, 500, "120", seconds(1)},
      {"date is not read", 2, 503, "Wed, 21 Oct 2015 07:28:00 GMT", seconds(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultBackoff(seconds(1), seconds(30), c.index, Answer(c.status, c.retry_after)), c.want);
  }
  EXPECT_EQ(DefaultBackoff(seconds(1), seconds(30), 2, Failure(ErrorKind::other)), seconds(4));
}

TEST(Backoff, OnlyTheFirstRetryAfterValueCounts) {
  Result<http::Response> r = Answer(503, "Fri, 31 Dec 1999 23:59:59 GMT");
  r->headers.Add("Retry-After", "60");
  EXPECT_EQ(DefaultBackoff(seconds(1), seconds(30), 0, r), seconds(1));
}

}  // namespace
}  // namespace platform::retry

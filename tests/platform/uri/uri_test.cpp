#include "platform/uri/uri.hpp"

#include <gtest/gtest.h>

namespace platform::uri {
namespace {

TEST(Split, PartsAsWritten) {
  struct Case {
    std::string text;
    Parts want;
  } cases[] = {
      {"HTTP://User:Pw@Example.COM:8080/a?b#c", {"HTTP", "User:Pw", "Example.COM", false, "8080", true}},
      {"https://example.com/", {"https", "", "example.com", false, "", false}},
      // An empty port is kept apart from no port.
      {"https://example.com:/", {"https", "", "example.com", false, "", true}},
      {"http://[::1]:80/", {"http", "", "::1", true, "80", true}},
      {"http://[v7.abc]/", {"http", "", "v7.abc", true, "", false}},
      {"http://127.0.0.1/", {"http", "", "127.0.0.1", false, "", false}},
      {"/relative/path", {"", "", "", false, "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = Split(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->scheme, c.want.scheme);
    EXPECT_EQ(got->user_info, c.want.user_info);
    EXPECT_EQ(got->host, c.want.host);
    EXPECT_EQ(got->ip_literal, c.want.ip_literal);
    EXPECT_EQ(got->port, c.want.port);
    EXPECT_EQ(got->has_port, c.want.has_port);
  }
}

TEST(Split, UserInfoOffsetPointsIntoTheText) {
  struct Case {
    std::string text;
    std::size_t offset;
  } cases[] = {
      {"http://u:p@h/", 7}, {"HTTP://User:Pw@Example.COM:8080/a", 7}, {"//u:p@h/", 2}, {"http://@h/", 7},
      {"http://h/", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = Split(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->user_info_offset, c.offset);
    EXPECT_EQ(c.text.substr(got->user_info_offset, got->user_info.size()), got->user_info);
  }
}

TEST(Split, SyntaxErrorsGiveTheOffset) {
  struct Case {
    std::string text;
    std::size_t offset;
  } cases[] = {
      {"http://a b/", 8},
      {std::string("http://a\0b/", 11), 8},
      {"http://[::1/", 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = Split(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().cause, Failure::Cause::syntax);
    EXPECT_EQ(got.error().offset, c.offset);
  }
}

TEST(Resolve, AgainstAnAbsoluteBase) {
  struct Case {
    std::string base, ref, want;
  } cases[] = {
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "//other/x", "http://other/x"},
      {"http://a/b/c/d;p?q", "https://else/", "https://else/"},
      {"http://a/b", "?x", "http://a/b?x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.ref);
    auto got = Resolve(c.base, c.ref);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Resolve, SaysWhichSideFailed) {
  struct Case {
    std::string base, ref;
    Failure::Cause cause;
    std::size_t offset;
  } cases[] = {
      {"http://a b/", "g", Failure::Cause::base, 8},
      {"http://a/", "g h", Failure::Cause::syntax, 1},
      {"/no/scheme", "g", Failure::Cause::unresolvable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.ref);
    auto got = Resolve(c.base, c.ref);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().cause, c.cause);
    EXPECT_EQ(got.error().offset, c.offset);
  }
}

TEST(Canonical, LowersTheSchemeOnly) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"HTTPS://Example.COM/Path?Q#F", "https://Example.COM/Path?Q#F"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://192.168.000.1/", "http://192.168.000.1/"},
      {"http://host:/", "http://host:/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = Canonical(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

}  // namespace
}  // namespace platform::uri

#include "publisher/embedded/canonical_url.hpp"

#include <gtest/gtest.h>

namespace publisher::embedded {
namespace {

TEST(CanonicalURL, LowersTheSchemeAndKeepsTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://Example.COM/A%2fB?Q=1#F", "https://Example.COM/A%2fB?Q=1#F"},
      {"http://user:pw@host:8080/", "http://user:pw@host:8080/"},
      {"http://[::1]/x", "http://[::1]/x"},
      {"http://[2001:DB8::1]:80", "http://[2001:DB8::1]:80"},
      {"http://[v1.fe]/", "http://[v1.fe]/"},
      {"http://192.168.0.1/", "http://192.168.0.1/"},
      {"http://host/a/../b/./c?", "http://host/a/../b/./c?"},
      {"http://host", "http://host"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    auto url = CanonicalURL(in);
    ASSERT_TRUE(url) << url.error().Message();
    EXPECT_EQ(*url, want);
  }
}

TEST(CanonicalURL, RejectsWhatIsNoURI) {
  const std::pair<std::string, const char*> cases[] = {
      {"http://a b", R"(parse "http://a b": invalid character " " at offset 8)"},
      {"http://[::1", R"(parse "http://[::1": unexpected end)"},
      {std::string("http://a\0b", 10), R"(parse "http://a\x00b": invalid character "\x00" at offset 8)"},
      {"http://h/\xff", R"(parse "http://h/\xff": invalid character "\xff" at offset 9)"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    auto url = CanonicalURL(in);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().Message(), want);
  }
}

}  // namespace
}  // namespace publisher::embedded

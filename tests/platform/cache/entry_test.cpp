#include "platform/cache/entry.hpp"

#include <gtest/gtest.h>

namespace platform::cache {
namespace {

Entry Sample() {
  Entry e;
  e.key = "https://example.test/page?q=1";
  e.response.status = 200;
  e.response.reason = "OK";
  e.response.headers.Add("Content-Type", "text/html");
  e.response.headers.Add("Set-Cookie", "a=1:\n2");  // any byte survives
  e.response.varied.Add("Accept-Language", "en");
  e.response.body = std::string("<html>\0\n12:", 12);
  e.response.received = std::chrono::sys_seconds(std::chrono::seconds(1709294400));
  return e;
}

void ExpectSame(const Entry& got, const Entry& want) {
  EXPECT_EQ(got.key, want.key);
  EXPECT_EQ(got.response.status, want.response.status);
  EXPECT_EQ(got.response.reason, want.response.reason);
  EXPECT_EQ(got.response.headers.Entries(), want.response.headers.Entries());
  EXPECT_EQ(got.response.varied.Entries(), want.response.varied.Entries());
  EXPECT_EQ(got.response.body, want.response.body);
  EXPECT_EQ(got.response.received, want.response.received);
}

TEST(Entry, RoundTrips) {
  auto decoded = DecodeEntry(EncodeEntry(Sample()));
  ASSERT_TRUE(decoded.has_value());
  ExpectSame(*decoded, Sample());

  Entry empty;
  empty.key = "k";
  decoded = DecodeEntry(EncodeEntry(empty));
  ASSERT_TRUE(decoded.has_value());
  ExpectSame(*decoded, empty);
}

TEST(Entry, DamagedBytesAreRejected) {
  const std::string good = EncodeEntry(Sample());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  std::string bad_sum = good;
  bad_sum[good.size() - 2] = bad_sum[good.size() - 2] == '0' ? '1' : '0';
  std::string other_version = good;
  other_version.replace(0, good.find('\n'), "vantile-cache-entry 2");
  const Case cases[] = {
      {"empty", ""},
      {"magic only", good.substr(0, good.find('\n') + 1)},
      {"cut in the body", good.substr(0, good.size() / 2)},
      {"cut before the checksum", good.substr(0, good.size() - 72)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"flipped bit", flipped},
      {"wrong checksum", bad_sum},
      {"other version", other_version},
      {"foreign file", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeEntry(c.bytes).has_value());
  }
}

TEST(Entry, Sha256Hex) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace platform::cache

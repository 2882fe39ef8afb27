/*
 * Checks that an encoded cache entry decodes back to the same entry, that damaged, truncated,
 * extended or foreign bytes decode to nothing, and that Sha256Hex gives the SHA-256 digest as
 * lowercase hex. Sample builds one entry with awkward content in every field. ExpectSame compares
 * a decoded entry with it field by field. So a round trip is judged on the key, the status line,
 * both header lists, the body and the arrival time.
 */
#include "platform/cache/entry.hpp"

#include <gtest/gtest.h>

namespace platform::cache {
namespace {

// The content is chosen to break line- or NUL-based framing: a header value holds a colon and a
// newline, and the body holds NUL bytes.
Entry Sample() {
  Entry e;
  e.key = "https://example.test/page?q=1";
  e.response.status = 200;
  e.response.reason = "OK";
  e.response.headers.Add("Content-Type", "text/html");
  e.response.headers.Add("Set-Cookie", "a=1:\n2");  // any byte survives
  e.response.varied.Add("Accept-Language", "en");
  // The explicit length keeps the bytes after the NUL: the literal has 6 + 1 + 1 + 3 = 11
  // characters plus its closing NUL, so the body is 12 bytes with two NULs.
  e.response.body = std::string("<html>\0\n12:", 12);
  e.response.received = std::chrono::sys_seconds(std::chrono::seconds(1709294400));
  return e;
}

// Comparing field by field makes a failure name the field that differs; the header lists are
// compared through Entries().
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

  // An entry with only a key checks that empty headers, reason and body and a default arrival time
  // also survive.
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
  // A one-bit change keeps the length intact, so no size or framing check can catch it; only the
  // checksum can.
  flipped[good.size() / 2] ^= 0x01;
  std::string bad_sum = good;
  // Toggling between '0' and '1' always changes the byte; the test treats the byte two from the
  // end as part of the trailing checksum.
  bad_sum[good.size() - 2] = bad_sum[good.size() - 2] == '0' ? '1' : '0';
  std::string other_version = good;
  // Replaces the whole first line, up to but not including its newline, and leaves every later
  // byte as it was.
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

// 32 digest bytes become 64 hex characters.
TEST(Entry, Sha256Hex) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The lengths where the padding changes shape: nothing to hash, a tail that
// just leaves room for the length (55), one that pushes it into a second
// block (56, 63), whole blocks (64, 120) and several of them.
TEST(Entry, Sha256HexAroundBlockEnds) {
  struct Case {
    std::size_t length;
    const char* hex;
  };
  const Case cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {1, "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5"},
      {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
      {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Bytes 3, 10, 17, ...: every byte value turns up, high bits included.
    std::string data(c.length, '\0');
    // (i * 7 + 3) % 256 gives 3, 10, … 255 at i = 36, then wraps to 6 at i = 37. Since 7 is odd,
    // any 256 consecutive indices give each value once, so only the 1000-byte case covers all of
    // them.
    for (std::size_t i = 0; i < c.length; ++i) data[i] = static_cast<char>((i * 7 + 3) % 256);
    EXPECT_EQ(Sha256Hex(data), c.hex);
  }
}

}  // namespace
}  // namespace platform::cache

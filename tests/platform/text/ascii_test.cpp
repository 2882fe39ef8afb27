#include "platform/text/ascii.hpp"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(ASCII, LowerAndFoldLeaveOtherBytesAlone) {
  EXPECT_EQ(ToLowerASCII("GET Content-TYPE"), "get content-type");
  EXPECT_EQ(ToLowerASCII("\xc3\x89T\xc3\x89"), "\xc3\x89t\xc3\x89");
  EXPECT_TRUE(EqualFoldASCII("Cache-Control", "cache-control"));
  EXPECT_FALSE(EqualFoldASCII("\xc3\x89", "\xc3\xa9"));
  EXPECT_FALSE(EqualFoldASCII("age", "ages"));
}

TEST(ASCII, TrimTakesOnlyTheGivenBlanks) {
  struct Case {
    std::string in;
    std::string_view blanks;
    std::string want;
  } cases[] = {
      {" \tmax-age=5\t ", kSpaceTab, "max-age=5"},
      {"\r\nmax-age=5\r\n", kSpaceTab, "\r\nmax-age=5\r\n"},
      {"\r\n 200 OK \v\f", kASCIISpace, "200 OK"},
      {" \t ", kSpaceTab, ""},
      {"", kASCIISpace, ""},
      {"a b", kASCIISpace, "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Trim(c.in, c.blanks), c.want);
  }
}

}  // namespace
}  // namespace platform::text

#include "platform/text/quote.hpp"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(QuoteTest, Escapes) {
  struct Case {
    std::string_view in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1b\x7f", 4), R"("\x00\x01\x1b\x7f")"},
      {"bad \xff byte \xc3", R"("bad \xff byte \xc3")"},
      {"\xe2\x82", R"("\xe2\x82")"},          // a cut sequence is escaped byte by byte
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
      {"Café ½ Ⅻ 日本 €", "\"Café ½ Ⅻ 日本 €\""},
      {"e\u0301", "\"e\u0301\""},  // a combining mark is printable
      {"soft\u00adhyphen", R"("soft\u00adhyphen")"},
      {"zero\u200bwidth", R"("zero\u200bwidth")"},
      {"\u00a0\u3000", R"("\u00a0\u3000")"},  // only U+0020 counts as printable space
      {"\u0085", R"("\u0085")"},
      {"\ue000", R"("\ue000")"},
      {"\U000f0000\U0001f600", R"("\U000f0000😀")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

}  // namespace
}  // namespace platform::text

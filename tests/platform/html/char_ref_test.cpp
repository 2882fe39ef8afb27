/*
 * Tests the named character reference table and DecodeText, which replaces character references in
 * text. In decode mode, legacy names without ";" are also decoded. In keep mode, only references
 * ended by ";" are decoded and the rest stay as written.
 */
#include "platform/html/char_ref.hpp"

#include <gtest/gtest.h>

#include "platform/html/entities.hpp"

namespace platform::html {
namespace {

TEST(CharRef, TableHoldsEveryNamedReference) {
  // Both forms of a legacy name are in the table, with and without ";". An unknown name gives an
  // empty result.
  EXPECT_EQ(EntityCount(), 2231u);
  EXPECT_EQ(LookupEntity("amp;"), "&");
  EXPECT_EQ(LookupEntity("amp"), "&");
  EXPECT_EQ(LookupEntity("ngE;"), "\xE2\x89\xA7\xCC\xB8");  // two code points
  EXPECT_EQ(LookupEntity("ampx"), "");
}

TEST(CharRef, DecodeText) {
  struct Case {
    std::string text;
    Unterminated unterminated;
    std::string want;
  } cases[] = {
      {"no references", Unterminated::decode, "no references"},
      {"a&amp;b &lt;&GT;", Unterminated::decode, "a&b <>"},
      // Text content decodes legacy names even before "=" or a letter.
      {"?a=1&region=us&copy=2", Unterminated::decode, "?a=1\xC2\xAEion=us\xC2\xA9=2"},
      {"&#39&#x41", Unterminated::decode, "'A"},
      {"&notin &notin;", Unterminated::decode, "\xC2\xACin \xE2\x88\x89"},
      {"&#0;&#1114112;&#xDFFF;&#x9F;&#x81;", Unterminated::decode,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC5\xB8\xC2\x81"},
      {"&#99999999999999999999;", Unterminated::decode, "\xEF\xBF\xBD"},
      {"& &; &# &#x; &zz;", Unterminated::decode, "& &; &# &#x; &zz;"},
      // Only references ended by ";".
      {"?a=1&region=us&copy=2&times;", Unterminated::keep, "?a=1&region=us&copy=2\xC3\x97"},
      {"&#39&#39;&amp", Unterminated::keep, "&#39'&amp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Numeric references decode with or without ";" in decode mode. Zero, out-of-range, surrogate
    // and overflowing numbers each give one fixed replacement, and some values in 0x80 to 0x9F map
    // to other characters. Bare "&", "&#" and unknown names stay literal.
    EXPECT_EQ(DecodeText(c.text, c.unterminated), c.want);
  }
}

}  // namespace
}  // namespace platform::html

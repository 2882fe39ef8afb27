#include "platform/unicode/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform::unicode {
namespace {

std::string Utf8(char32_t r) {
  std::string s;
  AppendUtf8(s, r);
  return s;
}

TEST(UnicodeTest, CharacterClasses) {
  struct Case {
    char32_t r;
    bool letter, number, space;
  } cases[] = {
      {U'a', true, false, false},
      {U'É', true, false, false},
      {U'ß', true, false, false},
      {U'日', true, false, false},
      {U'ʰ', true, false, false},  // modifier letter
      {U'7', false, true, false},
      {U'½', false, true, false},  // No
      {U'Ⅻ', false, true, false},  // Nl, not a letter
      {U'٣', false, true, false},  // Nd outside ASCII
      {U'_', false, false, false},
      {U'\u0301', false, false, false},  // mark
      {U' ', false, false, true},
      {U'\t', false, false, true},
      {U'\n', false, false, true},
      {U'\u0085', false, false, true},
      {U'\u00a0', false, false, true},
      {U'\u2028', false, false, true},
      {U'\u3000', false, false, true},
      {U'\u200b', false, false, false},  // zero width space is not
                                         // White_Space
      {U'\u180e', false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.r));
    EXPECT_EQ(IsLetter(c.r), c.letter);
    EXPECT_EQ(IsNumber(c.r), c.number);
    EXPECT_EQ(IsWhiteSpace(c.r), c.space);
  }
}

TEST(UnicodeTest, CaseMappings) {
  struct Case {
    char32_t r, lower, fold;
  } cases[] = {
      {U'A', U'a', U'a'},
      {U'a', U'a', U'a'},
      {U'1', U'1', U'1'},
      {U'Σ', U'σ', U'σ'},
      {U'ς', U'ς', U'σ'},
      {U'\u212a', U'k', U'k'},       // Kelvin sign
      {U'ſ', U'ſ', U's'},            // long s
      {U'\u0130', U'i', U'\u0130'},  // capital I with dot: lower-cases, but has no simple fold
      {U'ß', U'ß', U'ß'},            // full folding only ("ss")
      {U'\u1e9e', U'ß', U'ß'},
      {U'\u1f88', U'\u1f80', U'\u1f80'},
      {U'\u13a0', U'\uab70', U'\u13a0'},  // Cherokee folds to upper case
      {U'\uab70', U'\uab70', U'\u13a0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.r));
    EXPECT_EQ(SimpleLower(c.r), c.lower);
    EXPECT_EQ(SimpleFold(c.r), c.fold);
  }
}

TEST(UnicodeTest, ToLower) {
  EXPECT_EQ(ToLower("News ÉTÉ ΣΑΣ İstanbul \u212a"), "news été σασ istanbul k");
  EXPECT_EQ(ToLower("A\xff"
                    "B\xc3"),
            "a\xff"
            "b\xc3");
  EXPECT_EQ(ToLower(""), "");
  EXPECT_EQ(ToLower("MIXED Case .MP4"), "mixed case .mp4");
  EXPECT_EQ(ToLower("ABC\u00c9DE"), "abc\u00e9de");  // lowered past the first non-ASCII byte too
}

TEST(UnicodeTest, PrefixWithin) {
  struct Case {
    std::string_view in;
    std::size_t max;
    std::string_view want;
  } cases[] = {
      {"abc", 3, "abc"},
      {"abc", 5, "abc"},
      {"abcdef", 4, "abcd"},
      {"abcdef", 0, ""},
      {"ab\u00e9cd", 3, "ab"},  // é is two bytes: not cut in two
      {"ab\u00e9cd", 4, "ab\u00e9"},
      {"\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9"},
      {"a\u20acb", 3, "a"},  // € is three bytes
      {"a\xff\xfe"
       "bc",
       3, "a\xff\xfe"},  // invalid bytes count one by one
      {"ab\xc3", 2, "ab"},
      {"abc\xc3\xa9", 4, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)) + " " + std::to_string(c.max));
    EXPECT_EQ(PrefixWithin(c.in, c.max), c.want);
  }
}

TEST(UnicodeTest, TrimWhiteSpace) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"\u00a0\u3000 a b \u2029\u00a0", "a b"},
      {"x", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},
      {" \xff ", "\xff"},
      {" \xe3\x80 ", "\xe3\x80"},  // a cut U+3000 is not white space
      {"\x80\xa0", "\x80\xa0"},    // nor is a stray continuation pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TrimWhiteSpace(c.in), c.want);
  }
}

TEST(UnicodeTest, EqualFold) {
  struct Case {
    std::string_view a, b;
    bool want;
  } cases[] = {
      {"", "", true},
      {"Go", "GO", true},
      {"straße", "STRASSE", false},  // simple folding keeps lengths
      {"\u212a", "k", true},
      {"ſ", "S", true},
      {"\u0130", "i", false},
      {"\u0130", "\u0130", true},
      {"σ", "ς", true},
      {"ab", "abc", false},
      {"a\xff", "A\xff", true},
      {"a\xff", "a\xfe", false},
      {"\xff", "\xef\xbf\xbd", false},  // a bad byte is not U+FFFD
      // ASCII pairs 0x20 apart that are no letters do not fold together.
      {"a@", "A`", false},
      {"[", "{", false},
      {"_", "\x7f", false},
      {"http://Schema.org/VideoObject", "HTTP://schema.ORG/videoobject", true},
      {"K", "\u212a", true},  // ASCII against what folds with it
      {"xs", "X\u017f", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(EqualFold(c.a, c.b), c.want);
  }
}

TEST(UnicodeTest, Decode) {
  struct Case {
    std::string_view in;
    CodePoint want;
  } cases[] = {
      {"a", {U'a', 1, true}},
      {"é", {U'é', 2, true}},
      {"€", {U'€', 3, true}},
      {"😀", {U'😀', 4, true}},
      {"\xef\xbf\xbd", {0xFFFD, 3, true}},
      {"\xef\xbf\xbe", {0xFFFE, 3, true}},
      {"\xf4\x8f\xbf\xbf", {0x10FFFF, 4, true}},
      {"\xff", {0xFFFD, 1, false}},
      {"\x80", {0xFFFD, 1, false}},
      {"\xc3", {0xFFFD, 1, false}},  // cut short
      {"\xe2\x82", {0xFFFD, 1, false}},
      {"\xe2\x82z", {0xFFFD, 1, false}},
      {"\xc0\xaf", {0xFFFD, 1, false}},  // overlong "/"
      {"\xc1\xbf", {0xFFFD, 1, false}},
      {"\xe0\x80\xaf", {0xFFFD, 1, false}},
      {"\xf0\x80\x80\xaf", {0xFFFD, 1, false}},
      {"\xed\xa0\x80", {0xFFFD, 1, false}},  // surrogate U+D800
      {"\xed\xbf\xbf", {0xFFFD, 1, false}},
      {"\xf4\x90\x80\x80", {0xFFFD, 1, false}},  // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", {0xFFFD, 1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.in)));
    CodePoint got = Decode(c.in, 0);
    EXPECT_EQ(got.value, c.want.value);
    EXPECT_EQ(got.size, c.want.size);
    EXPECT_EQ(got.valid, c.want.valid);
    EXPECT_EQ(ValidSize(c.in, 0), c.want.valid ? c.want.size : 0);
  }
  // Decoding starts at the given position and stops at the end of the text.
  EXPECT_EQ(Decode("a\xc3\xa9", 1).value, U'é');
  EXPECT_FALSE(Decode(std::string_view("\xc3\xa9", 1), 0).valid);
}

// ValidSize must judge every sequence as Decode does: all one- and two-byte
// texts, and every lead byte before the continuation bytes at the edges of
// the ranges that decide (and bytes that are none), cut short or not.
TEST(UnicodeTest, ValidSizeAgreesWithDecode) {
  auto agree = [](std::string_view s) {
    CodePoint want = Decode(s, 0);
    return ValidSize(s, 0) == (want.valid ? want.size : 0);
  };
  for (int a = 0; a < 256; ++a) {
    std::string one(1, static_cast<char>(a));
    ASSERT_TRUE(agree(one)) << a;
    for (int b = 0; b < 256; ++b) {
      std::string two = one + static_cast<char>(b);
      ASSERT_TRUE(agree(two)) << a << " " << b;
    }
  }
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
  for (int a = 0x80; a < 256; ++a) {
    for (unsigned char b : edges) {
      for (unsigned char c : edges) {
        for (unsigned char d : edges) {
          std::string s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d)};
          for (std::size_t n = 3; n <= 4; ++n) {
            ASSERT_TRUE(agree(std::string_view(s).substr(0, n))) << a << " " << +b << " " << +c << " " << +d;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform::unicode

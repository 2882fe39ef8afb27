#include "platform/html/tokenizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/io.hpp"
#include "support/chunked_reader.hpp"

namespace platform::html {
namespace {

using testing_support::ChunkedReader;

// The tokens in a compact form: "<name a=v>", "</name>", "<name/>", "#text",
// "#comment", "#doctype", and "!message" for the error that ends them.
std::vector<std::string> Tokens(Tokenizer& z) {
  std::vector<std::string> out;
  for (;;) {
    TokenType t = z.Next();
    switch (t) {
      case TokenType::error:
        out.push_back("!" + z.Err().message);
        return out;
      case TokenType::text:
        out.push_back("#text");
        break;
      case TokenType::comment:
        out.push_back("#comment");
        break;
      case TokenType::doctype:
        out.push_back("#doctype");
        break;
      case TokenType::end_tag:
        out.push_back("</" + std::string(z.TagName()) + ">");
        break;
      case TokenType::start_tag:
      case TokenType::self_closing_tag: {
        std::string s = "<" + std::string(z.TagName());
        while (auto a = z.NextAttribute()) {
          s += " " + std::string(a->name) + "=" + std::string(a->value);
        }
        s += t == TokenType::self_closing_tag ? "/>" : ">";
        out.push_back(s);
        break;
      }
    }
  }
}

std::vector<std::string> Tokens(const std::string& html, std::size_t step = 1 << 20) {
  ChunkedReader reader(html, step);
  Tokenizer z(reader);
  return Tokens(z);
}

using V = std::vector<std::string>;

TEST(Tokenizer, Tokens) {
  struct Case {
    const char* name;
    std::string html;
    V want;
  } cases[] = {
      {"text, tags, comment and doctype",
       "<!DOCTYPE html>x<P Class=A>y</p><!-- c -->",
       {"#doctype", "#text", "<p class=A>", "#text", "</p>", "#comment", "!EOF"}},
      {"repeated attributes each in turn",
       "<meta name=a NAME=b content>",
       {"<meta name=a name=b content=>", "!EOF"}},
      {"self-closing", "<meta name=a /><br/>", {"<meta name=a/>", "<br/>", "!EOF"}},
      {"unquoted value keeps a final slash", "<a href=/x/>", {"<a href=/x/>", "!EOF"}},
      {"end tag attributes are dropped", "</head id=x>", {"</head>", "!EOF"}},
      {"tags inside raw text are text",
       "<script><meta name=a></script><meta name=b>",
       {"<script>", "#text", "</script>", "<meta name=b>", "!EOF"}},
      {"noscript is raw text",
       "<noscript><meta name=a></noscript>",
       {"<noscript>", "#text", "</noscript>", "!EOF"}},
      {"only the matching end tag ends raw text",
       "<title></style></title>",
       {"<title>", "#text", "</title>", "!EOF"}},
      {"self-closing script still starts script text",
       "<script/><p></script>",
       {"<script/>", "#text", "</script>", "!EOF"}},
      {"escaped script text",
       "<script><!--<script></script>--></script><p>",
       {"<script>", "#text", "</script>", "<p>", "!EOF"}},
      {"plaintext never ends", "<plaintext></plaintext><p>", {"<plaintext>", "#text", "!EOF"}},
      {"CDATA is a bogus comment in HTML", "<![CDATA[<p>]]><i>", {"#comment", "#text", "<i>", "!EOF"}},
      {"CR LF and lone CR become LF", "<a x='1\r\n2\r3'>", {"<a x=1\n2\n3>", "!EOF"}},
      {"NUL in names and values",
       std::string("<a\0 b='\0'>", 10),
       {"<a\xEF\xBF\xBD b=\xEF\xBF\xBD>", "!EOF"}},
      {"a tag cut off by the end is dropped", "x<meta name=a", {"#text", "!EOF"}},
      {"comment cut off by the end", "<!-- x", {"#comment", "!EOF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokens(c.html), c.want);
    // Reads of one byte split the same tokens, except that text may come in pieces.
    V small = Tokens(c.html, 1);
    small.erase(std::unique(small.begin(), small.end()), small.end());
    EXPECT_EQ(small, c.want);
  }
}

TEST(Tokenizer, AttributeCharacterReferences) {
  struct Case {
    std::string value;
    std::string want;
  } cases[] = {
      {"a&amp;b", "a&b"},
      {"&amp;amp;", "&amp;"},  // decoded once only
      {"?a=1&region=us", "?a=1&region=us"},
      {"?a=1&copy=2&not=3", "?a=1&copy=2&not=3"},  // legacy name before "=" stays
      {"&copy 2024", "\xC2\xA9 2024"},             // but counts before anything else
      {"&notit;", "&notit;"},
      {"&notin;", "\xE2\x88\x89"},
      {"&#39;&#x27;&#X27", "'''"},
      {"&#0;&#x110000;&#xD800;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#x80;&#150;", "\xE2\x82\xAC\xE2\x80\x93"},
      {"&#;&#x;&;&", "&#;&#x;&;&"},
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
      {"&nosuchreference;", "&nosuchreference;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (std::size_t step : {std::size_t{1} << 20, std::size_t{1}}) {
      ChunkedReader reader("<a x=\"" + c.value + "\">", step);
      Tokenizer z(reader);
      ASSERT_EQ(z.Next(), TokenType::start_tag);
      auto a = z.NextAttribute();
      ASSERT_TRUE(a);
      EXPECT_EQ(a->value, c.want);
    }
  }
}

TEST(Tokenizer, StartsInAGivenState) {
  ChunkedReader reader("<b></textarea ></xmp><i>");
  Tokenizer z(reader, StartState::rcdata, "textarea");
  EXPECT_EQ(Tokens(z), (V{"#text", "</textarea>", "</xmp>", "<i>", "!EOF"}));
}

// A caller that stops at a tag leaves everything after that tag's chunk
// unread, however long the rest is.
TEST(Tokenizer, ReadsNoFurtherThanTheChunkOfTheLastToken) {
  std::string head = "<html><head><title>t</title>" + std::string(5000, ' ') + "</head>";
  std::string page = head + "<body>" + std::string(1 << 20, 'x');
  ChunkedReader reader(page);
  Tokenizer z(reader);
  for (;;) {
    TokenType t = z.Next();
    ASSERT_NE(t, TokenType::error);
    if (t == TokenType::end_tag && z.TagName() == "head") break;
  }
  EXPECT_GE(reader.given(), head.size());
  EXPECT_LE(reader.given(), 8192u);  // the chunk that holds "</head>" ends there
}

TEST(Tokenizer, ReadFailurePassesThroughUnchanged) {
  ChunkedReader reader("<p><meta name=\"a\" content=\"" + std::string(10000, 'x') + "\">");
  reader.FailAfter(6000, MakeError("read page.html: Input/output error"));
  Tokenizer z(reader);
  EXPECT_EQ(z.Next(), TokenType::start_tag);
  EXPECT_EQ(z.Next(), TokenType::error);
  EXPECT_EQ(z.Err().message, "read page.html: Input/output error");
  EXPECT_FALSE(Is(z.Err(), ErrorKind::eof));
  EXPECT_EQ(z.Next(), TokenType::error);  // and stays stopped
}

TEST(Tokenizer, OversizedTagStops) {
  ChunkedReader reader("<p><meta content=\"" + std::string(9 << 20, 'x') + "\"><i>");
  Tokenizer z(reader);
  EXPECT_EQ(z.Next(), TokenType::start_tag);
  EXPECT_EQ(z.Next(), TokenType::error);
  EXPECT_EQ(z.Err().message, "html: token too long");
  EXPECT_LT(reader.given(), std::size_t{9} << 20);
}

TEST(Tokenizer, EndOfInputIsEof) {
  ChunkedReader reader("");
  Tokenizer z(reader);
  EXPECT_EQ(z.Next(), TokenType::error);
  EXPECT_TRUE(Is(z.Err(), ErrorKind::eof));
  EXPECT_EQ(z.Err().message, "EOF");
}

}  // namespace
}  // namespace platform::html

/*
 * Tests the streaming HTML Tokenizer, fed by ChunkedReader, which hands out the input in reads of
 * a chosen size. Next returns each token's type, TagName and NextAttribute give a tag's parts, and
 * Err holds the error that stopped the tokenizer. CaptureText keeps an element's raw text up to a
 * limit. Most cases run at several read sizes to show that chunk boundaries change no token. Other
 * tests check how far the tokenizer reads, the pass-through of read errors, the token size bound,
 * and the end-of-input error.
 */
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
        // The tokenizer keeps returning error once stopped, so the first error ends the list.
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
          // NextAttribute yields each attribute of the current tag in turn, then nothing. A name
          // with no value prints as "name=".
          s += " " + std::string(a->name) + "=" + std::string(a->value);
        }
        s += t == TokenType::self_closing_tag ? "/>" : ">";
        out.push_back(s);
        break;
      }
    }
  }
}

// The default read size is larger than any input here, so each input comes whole in one read.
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
    // With one-byte reads, text may come as several "#text" tokens in a row. Collapsing adjacent
    // duplicates restores the whole-read list, since no wanted list has two equal neighbors.
    small.erase(std::unique(small.begin(), small.end()), small.end());
    EXPECT_EQ(small, c.want);
  }
}

// The text kept by CaptureText after the start tag of `element` in `html`,
// or "!" and why nothing was kept.
std::string Captured(const std::string& html, const std::string& element, std::size_t limit,
                     std::size_t step) {
  // Capture starts at the element's start tag, and the verdict is read at its end tag. Overflow is
  // checked before completeness.
  ChunkedReader reader(html, step);
  Tokenizer z(reader);
  TextCapture capture;
  capture.limit = limit;
  for (;;) {
    TokenType t = z.Next();
    // An error before the end tag means the input ended first.
    if (t == TokenType::error) return "!unfinished";
    if ((t == TokenType::start_tag || t == TokenType::self_closing_tag) && z.TagName() == element) {
      z.CaptureText(&capture);
    } else if (t == TokenType::end_tag && z.TagName() == element) {
      if (capture.overflow) return "!overflow";
      return capture.complete ? capture.text : "!incomplete";
    }
  }
}

TEST(Tokenizer, CaptureText) {
  // The near-end tag "</scrip" and the "-->" must not end the script text.
  const std::string json = R"({"a": "<b>", "c": "</scrip", "d": "--></x>"})";
  struct Case {
    const char* name;
    std::string html, element;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"script text as written", "<head><script type=x>" + json + "</script><p>", "script", 1024, json},
      {"end tag in capitals, with a blank", "<script>a\r\nb</SCRIPT ><p>", "script", 1024, "a\nb"},
      {"title text keeps its references", "<title>A &amp; B</title>", "title", 1024, "A &amp; B"},
      {"escaped script text", "<script><!--<script>x</script>--></script>y</script>", "script", 1024,
       "<!--<script>x</script>-->"},
      {"empty", "<script></script>", "script", 1024, ""},
      {"exactly the limit", "<script>12345</script>", "script", 5, "12345"},
      {"one over the limit", "<script>123456</script>", "script", 5, "!overflow"},
      {"cut off by the end of input", "<script>1234", "script", 1024, "!unfinished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads of 3 bytes split the end tag across reads.
    for (std::size_t step : {std::size_t{1} << 20, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(step);
      EXPECT_EQ(Captured(c.html, c.element, c.limit, step), c.want);
    }
  }
}

TEST(Tokenizer, CaptureTextAcrossChunks) {
  // The tokenizer reads 16 KiB at a time: move the text and its end tag
  // across every position around the first chunk boundaries.
  for (std::size_t size = 16300; size < 16500; ++size) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 7) text[i] = static_cast<char>('a' + i % 26);
    std::string html = "<html><script>" + text + "</script>";
    ASSERT_EQ(Captured(html, "script", 1 << 20, 1 << 20), text) << size;
    // 4096-byte reads with trailing blanks shift where the reads end, and the text must still come
    // back whole.
    ASSERT_EQ(Captured(html + std::string(9000, ' '), "script", 1 << 20, 4096), text) << size;
    // A limit one below the size must overflow at every size.
    ASSERT_EQ(Captured(html, "script", size - 1, 1 << 20), "!overflow") << size;
  }
  std::string big(3 << 20, 'q');
  EXPECT_EQ(Captured("<script>" + big + "</script>", "script", 3 << 20, 1 << 16), big);
  // With a 3 MiB text, a limit equal to the size succeeds and 1 MiB overflows, so capture is not
  // bound by the chunk size.
  EXPECT_EQ(Captured("<script>" + big + "</script>", "script", 1 << 20, 1 << 16), "!overflow");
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
      // The value sits in a double-quoted attribute, so "&" sequences are the only thing changed.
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
  // Starting in RCDATA with "textarea" as the last start tag, "<b>" is text until "</textarea >",
  // which matches despite the blank. Tags after it are tokenized normally.
  Tokenizer z(reader, StartState::rcdata, "textarea");
  EXPECT_EQ(Tokens(z), (V{"#text", "</textarea>", "</xmp>", "<i>", "!EOF"}));
}

// A caller that stops at a tag leaves everything after that tag's chunk
// unread, however long the rest is.
TEST(Tokenizer, ReadsNoFurtherThanTheChunkOfTheLastToken) {
  // The 20000 blanks push "</head>" past the first 16 KiB chunk, and the body adds over 1 MiB
  // more.
  std::string head = "<html><head><title>t</title>" + std::string(20000, ' ') + "</head>";
  std::string page = head + "<body>" + std::string(1 << 20, 'x');
  ChunkedReader reader(page);
  Tokenizer z(reader);
  for (;;) {
    TokenType t = z.Next();
    ASSERT_NE(t, TokenType::error);
    if (t == TokenType::end_tag && z.TagName() == "head") break;
  }
  EXPECT_GE(reader.given(), head.size());
  // given() counts the bytes handed out. Stopping at "</head>" read at least the head and no more
  // than two 16 KiB chunks.
  EXPECT_LE(reader.given(), 32768u);  // the chunk that holds "</head>" ends there
}

TEST(Tokenizer, ReadFailurePassesThroughUnchanged) {
  ChunkedReader reader("<p><meta name=\"a\" content=\"" + std::string(10000, 'x') + "\">");
  // The failure comes 6000 bytes in, inside the long attribute value.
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
  // The tokenizer stops before reading all of the 9 MiB value.
  EXPECT_LT(reader.given(), std::size_t{9} << 20);
}

TEST(Tokenizer, OversizedTagStopsWhereverTheChunksEnd) {
  // The tag crosses the bound in its last bytes, and it and the end tag
  // after it stand in the input's last 4 KiB, after the last read that saw
  // the tag under the bound: it must fail all the same, whatever the reads.
  constexpr std::size_t kBound = 8u << 20;
  // The tag's cost is counted as its name, a fixed two-string charge per attribute, the attribute
  // name and the value. The value is set so the total passes the 8 MiB bound by only a few bytes,
  // as the assertion checks.
  std::size_t attr = 2 * sizeof(std::string);
  std::size_t value = kBound - 60;
  ASSERT_GT(std::string("meta").size() + attr + std::string("content").size() + value, kBound);
  std::string input = "<p><meta content=\"" + std::string(value, 'x') + "\"></head>";
  // Reads of 1000 and 4093 bytes place chunk ends at unaligned points, and kWhole gives the input
  // in one read.
  for (std::size_t step : {ChunkedReader::kWhole, std::size_t{1000}, std::size_t{4093}}) {
    SCOPED_TRACE(step);
    ChunkedReader reader(input, step);
    Tokenizer z(reader);
    EXPECT_EQ(z.Next(), TokenType::start_tag);
    EXPECT_EQ(z.Next(), TokenType::error);
    EXPECT_EQ(z.Err().message, "html: token too long");
  }
}

TEST(Tokenizer, EndOfInputIsEof) {
  ChunkedReader reader("");
  Tokenizer z(reader);
  // Empty input makes the first Next an error of the eof kind with the text "EOF".
  EXPECT_EQ(z.Next(), TokenType::error);
  EXPECT_TRUE(Is(z.Err(), ErrorKind::eof));
  EXPECT_EQ(z.Err().message, "EOF");
}

}  // namespace
}  // namespace platform::html

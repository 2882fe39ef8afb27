/*
 * Checks Parse, which reads HTML from a reader and builds the page head. The head holds meta and
 * link records at the top and, as nested children, items opened by div or span tags with
 * itemscope. Render flattens that model into one line so each case can compare it whole, with each
 * item's depth after @. A head left open yields the page read so far plus an unexpected EOF error,
 * while a failed read or a passed limit yields an error and no page. Further tests pin how far the
 * reader is drawn, nesting 200,000 items deep, and the read and held limits.
 */
#include "page/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/io.hpp"
#include "support/chunked_reader.hpp"

namespace page {
namespace {

using platform::Error;
using platform::Result;
using testing_support::ChunkedReader;

// The model in one line: meta(property|name|itemprop|content),
// link(rel|type|itemprop|title|href|content), item(id|type|prop){...}.
std::string Render(const Item& item) {
  std::string s;
  for (const Meta& m : item.meta) {
    s += "meta(" + m.Property + "|" + m.Name + "|" + m.ItemProperty + "|" + m.Content + ")";
  }
  for (const Link& l : item.link) {
    s += "link(" + l.Rel + "|" + l.Type + "|" + l.ItemProperty + "|" + l.Title + "|" + l.HRef + "|" +
         l.Content + ")";
  }
  // Children come after all of an item's metas and links, so the string groups records by kind
  // rather than following document order.
  for (const auto& c : item.children) {
    s += "item(" + c->ItemID + "|" + c->ItemType + "|" + c->ItemProperty + ")@" + std::to_string(c->depth) +
         "{" + Render(*c) + "}";
  }
  return s;
}

// The message for input that ends before the head does.
constexpr const char* kEof = "unexpected EOF";

// These cases show that tag and attribute names fold case while values keep theirs, and that an
// unquoted value keeps a trailing slash. Only records between head tags count, and a meta needs at
// least one attribute, but one with only charset still counts as an all-empty record. An empty
// meta attribute is skipped so the earlier value stands, while on div or span the later one wins
// even when empty. Nothing inside script, noscript, title or style is read, not even a head end
// tag inside style.
TEST(Parse, Pages) {
  struct Case {
    const char* name;
    // A div or span opens an item only with itemscope, whatever its value. A div end tag also
    // closes a span item, and an item left open takes the records that follow. A stray end tag at
    // the top stops records until the next head start tag. Values are decoded twice, so &amp;amp;
    // gives &, while &copy= and &para= without a semicolon stay as written.
    std::string html;
    std::string model;
    const char* error;  // nullptr for none
  } cases[] = {
      {"names fold, values keep their case",
       "<HTML><HEAD><META PROPERTY=\"og:title\" CONTENT=\"MiXed Case\"></HEAD>",
       "meta(og:title|||MiXed Case)", nullptr},
      {"self-closing meta and link with attributes count",
       "<head><meta property=\"og:title\" content=\"T\" /><link rel=canonical href=\"/a\"/></head>",
       "meta(og:title|||T)link(canonical||||/a|)", nullptr},
      {"meta and link without attributes, and end tags, are ignored",
       "<head><meta><meta/><link></meta></link></head>", "", nullptr},
      {"an unquoted value keeps a final slash", "<head><meta name=a content=b/></head>", "meta(|a||b/)",
       nullptr},
      {"only the head counts",
       "<meta name=a content=1><head><meta name=b content=2></head><meta name=c content=3>", "meta(|b||2)",
       nullptr},
      {"head end tag before any start tag", "</head><head><meta name=a content=b>", "", nullptr},
      {"self-closing head ends at once", "<head/><meta name=a content=b></head>", "", nullptr},
      {"empty stream", "", "", kEof},
      {"head never closed", "<head><meta name=a content=b><body>", "meta(|a||b)", kEof},
      {"item, then a record after it",
       "<head><div itemscope itemtype=\"http://schema.org/VideoObject\">"
       "<meta itemprop=name content=N></div><meta name=description content=D></head>",
       "meta(|description||D)item(|http://schema.org/VideoObject|)@1{meta(||name|N)}", nullptr},
      {"nested span item",
       "<head><div itemscope itemtype=V><span itemprop=author itemscope itemtype=P>"
       "<link itemprop=url href=/p></span><meta itemprop=duration content=PT1M></div></head>",
       "item(|V|)@1{meta(||duration|PT1M)item(|P|author)@2{link(||url||/p|)}}", nullptr},
      {"div without itemscope opens no item", "<head><div itemprop=x><meta name=a content=b></div></head>",
       "meta(|a||b)", nullptr},
      {"itemscope with any value, and an empty itemid",
       "<head><div itemscope=false itemid=\"\" itemtype=T></div></head>", "item(|T|)@1{}", nullptr},
      {"empty meta attributes are skipped",
       "<head><meta name=\"\" content=c><meta name=a name=b content=1>"
       "<meta name=a name=\"\" content=2><meta charset=utf-8></head>",
       "meta(|||c)meta(|b||1)meta(|a||2)meta(|||)", nullptr},
      {"a later div or span attribute wins even when empty",
       "<head><span itemscope itemtype=T itemtype=\"\"></span></head>", "item(||)@1{}", nullptr},
      {"span item closed by a div end tag",
       "<head><span itemscope itemtype=S></div><meta name=a content=b></head>", "meta(|a||b)item(|S|)@1{}",
       nullptr},
      {"item without end tag keeps taking records",
       "<head><div itemscope itemtype=A><div><span></span></div>"
       "<meta name=a content=1><div itemscope itemtype=B></div></head>",
       "item(|A|)@1{meta(|a||1)item(|B|)@2{}}", nullptr},
      {"stray end tag closes the root until the next head start tag",
       "<head></div><meta name=a content=1><div itemscope itemtype=X></div>"
       "<head><div itemscope itemtype=Y></div><meta name=b content=2></head>",
       "meta(|b||2)item(|Y|)@0{}", nullptr},
      {"nothing inside script, noscript or title",
       "<head><script><meta name=a content=1></script><noscript><meta name=b content=2>"
       "</noscript><title><meta name=c content=3></title><style></head></style></head>",
       "", nullptr},
      {"values are decoded twice, references ended by \";\" only the second time",
       "<head><meta name=a content=\"A &amp; B\"><meta name=b content=\"A &amp;amp; B\">"
       "<meta name=c content=\"it&amp;#39;s\">"
       "<meta name=d content=\"https://x/?a=1&amp;region=us&copy=2&amp;not=3\">"
       "<link rel=e href=\"/?a&amp;times=4&para=5\"></head>",
       "meta(|a||A & B)meta(|b||A & B)meta(|c||it's)"
       "meta(|d||https://x/?a=1&region=us&copy=2&not=3)link(e||||/?a&times=4&para=5|)",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedReader reader(c.html);
    ParseResult r = Parse(reader);
    // Every case here yields a page, even those that also report an error.
    ASSERT_NE(r.page, nullptr);
    EXPECT_EQ(Render(r.page->Head), c.model);
    if (c.error == nullptr) {
      // The streamed message is evaluated only when the expectation fails, which is exactly when
      // error holds a value.
      EXPECT_FALSE(r.error.has_value()) << r.error->message;
    } else {
      ASSERT_TRUE(r.error.has_value());
      EXPECT_EQ(r.error->message, c.error);
    }
  }
}

TEST(Parse, ReadFailureGivesNoPage) {
  ChunkedReader reader("<head><meta name=a content=b>" + std::string(10000, ' ') + "</head>");
  // The reader fails after 5000 bytes, before the head end tag that follows the 10000 spaces, so
  // the failure decides the outcome.
  reader.FailAfter(5000, platform::MakeError("read page.html: Connection reset by peer"));
  ParseResult r = Parse(reader);
  // Once a read fails no page is returned, even though a meta was already parsed, and the reader's
  // message comes through unchanged.
  EXPECT_EQ(r.page, nullptr);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->message, "read page.html: Connection reset by peer");
}

TEST(Parse, StopsInTheChunkThatHoldsTheHeadEndTag) {
  // Twenty thousand line feeds push the head end tag past the first 16 KiB chunk.
  std::string head = "<!DOCTYPE html><html><head><meta property=\"og:title\" content=\"T\">" +
                     std::string(20000, '\n') + "</head>";
  // The 50 MiB body would push given far past 32768 if Parse went on reading after the head.
  std::string page = head + "<body>" + std::string(50 << 20, 'x') + "</body></html>";
  ChunkedReader reader(page);
  ParseResult r = Parse(reader);
  ASSERT_NE(r.page, nullptr);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.page->Head.Get("og:title"), "T");
  // given counts bytes handed to the parser, which must cover the whole head but not go past the
  // chunk that ends it.
  EXPECT_GE(reader.given(), head.size());
  EXPECT_LE(reader.given(), 32768u);  // "</head>" lies in the second 16 KiB chunk
}

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  s.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(Parse, ItemsNestedFarDeeperThanTheCallStack) {
  constexpr int kDeep = 200'000;
  // This item wraps the target inside kDeep wrappers, so the expected depth is kDeep + 1 in every
  // case.
  const std::string video = "<div itemscope itemtype=V><meta itemprop=name content=deep>";
  struct Case {
    const char* name;
    // Each closing string starts with one </div> for the video item, followed by the closers for
    // the wrappers. In the plain-divs case half the wrappers are plain divs, yet the expected
    // depth is still kDeep + 1.
    std::string open, close;
    int depth;           // of the innermost item
    // When every tag is closed, the trailing meta lands in the root; with no closers all items
    // stay open and the meta goes to the innermost one.
    bool after_in_root;  // whether a meta after the closing tags is the root's
  } cases[] = {
      {"div, closed", Repeat("<div itemscope>", kDeep), "</div>" + Repeat("</div>", kDeep), kDeep + 1, true},
      {"div, never closed", Repeat("<div itemscope>", kDeep), "", kDeep + 1, false},
      {"span, closed", Repeat("<span itemscope>", kDeep), "</div>" + Repeat("</span>", kDeep), kDeep + 1,
       true},
      {"span, never closed", Repeat("<span itemscope>", kDeep), "", kDeep + 1, false},
      {"plain divs around items", Repeat("<div><span itemscope>", kDeep / 2),
       "</div>" + Repeat("</span></div>", kDeep / 2), kDeep + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedReader reader("<head>" + c.open + video + c.close + "<meta name=after content=1></head>");
    ParseResult r = Parse(reader);
    ASSERT_NE(r.page, nullptr);
    EXPECT_FALSE(r.error.has_value()) << r.error->message;
    const Item* found = Find(r.page->Head, [](const Item& i) { return i.ItemType == "V"; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->depth, c.depth);
    EXPECT_EQ(found->Get("name"), "deep");
    EXPECT_EQ(r.page->Head.Get("after"), c.after_in_root ? "1" : "");
    EXPECT_EQ(found->Get("after"), c.after_in_root ? "" : "1");
  }
}

TEST(Parse, HeadBounds) {
  // Six, 23, 15, 6 and 19 bytes make 69 for the head and 76 with </head>, so a read bound of 75
  // stops one byte short.
  const std::string head = "<head><meta name=a content=1><div itemscope></div><link rel=b href=2>";
  const std::string end = "</head>";
  // What the head above holds once parsed.
  Meta meta;
  meta.Name = "a";
  meta.Content = "1";
  Link link;
  link.Rel = "b";
  link.HRef = "2";
  // The held bound is exactly what Held charges for these three parsed parts, so any further kept
  // record or item passes it.
  const std::size_t held = Held(meta) + Held(Item{}) + Held(link);
  // One MiB, far above anything these inputs need, so only the limit under test can trigger.
  const std::size_t plenty = 1 << 20;
  struct Case {
    const char* name;
    std::string html;
    Limits limits;
    std::string error;  // "" for none
    // Passing the held bound names it in the error and gives no page; meta without attributes and
    // plain div or span keep nothing and cost nothing. Passing the read bound gives the message in
    // bytes, or in MiB when the bound is a whole number of mebibytes. Input that ends exactly at
    // the read bound is only an EOF, and the page is kept.
    bool page;
  } cases[] = {
      {"records at the bound", head + end, {.read = plenty, .held = held}, "", true},
      {"one record over",
       head + "<meta name=c>" + end,
       {.read = plenty, .held = held},
       "head holds more than " + std::to_string(held) + " bytes of records",
       false},
      {"one item over",
       head + "<span itemscope>" + end,
       {.read = plenty, .held = held},
       "head holds more than " + std::to_string(held) + " bytes of records",
       false},
      {"tags that keep nothing do not count",
       head + "<meta><div id=x></div><span></span></meta>" + end,
       {.read = plenty, .held = held},
       "",
       true},
      {"head ends on the last byte allowed",
       head + end + "<body>",
       {.read = head.size() + end.size(), .held = plenty},
       "",
       true},
      {"head ends one byte too late",
       head + end,
       {.read = head.size() + end.size() - 1, .held = plenty},
       "head not ended within 75 bytes",
       false},
      {"input ends on the last byte allowed", head, {.read = head.size(), .held = plenty}, kEof, true},
      {"input goes on past the bound",
       head + std::string(5000, ' '),
       {.read = 4096, .held = plenty},
       "head not ended within 4096 bytes",
       false},
      {"whole MiB are named so",
       head + std::string(3 << 20, ' '),
       {.read = 2 << 20, .held = 2 << 20},
       "head not ended within 2 MiB",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedReader reader(c.html);
    ParseResult r = Parse(reader, c.limits);
    EXPECT_EQ(r.page != nullptr, c.page);
    if (c.error.empty()) {
      EXPECT_FALSE(r.error.has_value()) << r.error->message;
    } else {
      ASSERT_TRUE(r.error.has_value());
      EXPECT_EQ(r.error->message, c.error);
    }
    // In every case Parse draws at most one byte beyond the read bound from the reader.
    EXPECT_LE(reader.given(), c.limits.read + 1);
  }
}

}  // namespace
}  // namespace page

// A page can make a tag as large as it likes; the tokenizer keeps a tag
// whole until it ends, so past a bound it must give up instead of growing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "page/parser.hpp"
#include "platform/html/tokenizer.hpp"

namespace {

// A stream of `prefix`, then `size` bytes repeating `fill`, then `suffix`,
// made up as it is read so that the test itself holds none of it.
class GeneratedReader final : public platform::io::Reader {
 public:
  GeneratedReader(std::string prefix, std::string fill, std::size_t size, std::string suffix)
      : prefix_(std::move(prefix)), fill_(std::move(fill)), size_(size), suffix_(std::move(suffix)) {}

  platform::Result<std::size_t> Read(std::span<char> buf) override {
    std::size_t n = 0;
    while (n < buf.size()) {
      std::size_t total = prefix_.size() + size_ + suffix_.size();
      if (pos_ == total) break;
      if (pos_ < prefix_.size()) {
        buf[n] = prefix_[pos_];
      } else if (pos_ < prefix_.size() + size_) {
        buf[n] = fill_[(pos_ - prefix_.size()) % fill_.size()];
      } else {
        buf[n] = suffix_[pos_ - prefix_.size() - size_];
      }
      ++n;
      ++pos_;
    }
    return n;
  }

  std::size_t delivered() const { return pos_; }

 private:
  std::string prefix_, fill_;
  std::size_t size_;
  std::string suffix_;
  std::size_t pos_ = 0;
};

constexpr std::size_t k100MB = 100u << 20;
// Well past any bound on a tag, and still within the bound on a whole head.
constexpr std::size_t k15MB = 15u << 20;

TEST(TokenizerLimits, OversizedTagsEndTheReading) {
  struct Case {
    const char* name;
    std::string prefix, fill, suffix;
  } cases[] = {
      {"attribute value", "<head><meta name=\"description\" content=\"", "v", "\"></head>"},
      {"unquoted value", "<head><meta content=", "v", "></head>"},
      {"attribute name", "<head><meta ", "n", "></head>"},
      {"many attributes", "<head><meta ", " a", "></head>"},
      {"many attributes with values", "<head><link ", " a=&amp;", "></head>"},
      {"tag name", "<head><x", "x", "></head>"},
      {"end tag", "<head></x", " a=b", "></head>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratedReader reader(c.prefix, c.fill, k100MB, c.suffix);
    page::ParseResult r = page::Parse(reader);
    EXPECT_EQ(r.page, nullptr);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message, "html: token too long");
    // It stops soon after the bound, not at the end of the stream.
    EXPECT_LT(reader.delivered(), std::size_t{16} << 20);
  }
}

TEST(TokenizerLimits, LargeTagsBelowTheBoundAreRead) {
  // A data: address of a few hundred KiB in a link is large but real.
  std::string value(512u << 10, 'A');
  std::string page = "<head><link rel=\"icon\" href=\"data:image/png;base64," + value +
                     "\"><meta property=\"og:title\" content=\"T\"></head>";
  GeneratedReader reader(page, "x", 0, "");
  page::ParseResult r = page::Parse(reader);
  ASSERT_NE(r.page, nullptr);
  EXPECT_FALSE(r.error.has_value());
  ASSERT_EQ(r.page->Head.link.size(), 1u);
  EXPECT_EQ(r.page->Head.link[0].HRef.size(), value.size() + 22);
  EXPECT_EQ(r.page->Head.Get("og:title"), "T");
}

TEST(TokenizerLimits, LongTextAndCommentsAreNotTags) {
  // Text and comments are skipped, not kept, so their length does not count
  // against the bound on a tag (only against the one on the whole head).
  struct Case {
    const char* name;
    std::string prefix, fill;
  } cases[] = {
      {"text", "<head><title>", "x"},
      {"comment", "<head><!--", "-"},
      {"script", "<head><script>", "<"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratedReader reader(c.prefix, c.fill, k15MB, "");
    page::ParseResult r = page::Parse(reader);
    ASSERT_NE(r.page, nullptr);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->message, "unexpected EOF");
    EXPECT_EQ(reader.delivered(), c.prefix.size() + k15MB);
  }
}

}  // namespace

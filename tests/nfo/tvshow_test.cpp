/*
 * Checks TVShowDocument, which writes the XML declaration and a tvshow element with the title
 * always present, followed by premiered, year, uniqueid and genre when they are set. Text and
 * attributes are escaped as in episode documents, empty genres are skipped, and bytes XML cannot
 * carry become U+FFFD.
 */
#include "nfo/tvshow.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nfo {
namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

TEST(TVShowDocument, FieldsInOrderEscapedLikeEpisodes) {
  struct Case {
    const char* name;
    TVShow show;
    std::string body;
  } cases[] = {
      {"title only, even empty", {}, "<tvshow>\n  <title></title>\n</tvshow>\n"},
      {"every field",
       {.title = "Tom & \"Jerry's\" <Desk>\n",
        .premiered = "2023-05-01",
        .year = 2023,
        .unique_id =
            {{.Type = "url", .Default = false, .Value = "https://example.com/show?a=1&b=2", .XMLName = {}}},
        .genre = {"News & Talk", "", "Drama"}},
       "<tvshow>\n"
       "  <title>Tom &amp; &#34;Jerry&#39;s&#34; &lt;Desk&gt;&#xA;</title>\n"
       "  <premiered>2023-05-01</premiered>\n"
       "  <year>2023</year>\n"
       "  <uniqueid type=\"url\">https://example.com/show?a=1&amp;b=2</uniqueid>\n"
       "  <genre>News &amp; Talk</genre>\n"
       "  <genre>Drama</genre>\n"
       "</tvshow>\n"},
      {"bytes XML cannot carry",
       {.title = std::string("a\x01z\xff"), .premiered = "", .year = 0, .unique_id = {}, .genre = {}},
       "<tvshow>\n  <title>a\xEF\xBF\xBDz\xEF\xBF\xBD</title>\n</tvshow>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each replacement in the expected text appears as the three UTF-8 bytes of U+FFFD.
    EXPECT_EQ(TVShowDocument(c.show), kDeclaration + c.body);
  }
}

}  // namespace
}  // namespace nfo

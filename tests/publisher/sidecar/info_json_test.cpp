/*
 * Checks ReadInfo, which parses a JSON text into an Info record by taking only top-level members
 * whose JSON type suits the field, and fails when the text is not exactly one JSON object. The
 * first test pins the per-field rules, including duplicates, nested members, timestamps and an
 * oversized text. The second pins the error messages, and the third checks that text bytes pass
 * through.
 */
#include "publisher/sidecar/info_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace publisher::sidecar {
namespace {

platform::Result<Info> Read(const std::string& json) { return ReadInfo(json); }

// In "tags", non-string elements are dropped and the strings keep their order. For a duplicated
// key only the first occurrence is used, so a null "series" leaves it empty despite "later".
// Timestamps round down: -0.5 gives -1 and 12.9 gives 12. A fractional episode_number is rejected
// and left at 0.
TEST(ReadInfo, TakesTopLevelFieldsOfTheirTypeOnly) {
  struct Case {
    const char* name;
    std::string json;
    Info want;
  };
  Info texts;
  texts.title = "T";
  texts.series = "S \xc3\xa9";
  texts.tags = {"a", "b"};
  texts.season_number = 2;
  texts.timestamp = 1683028800;
  Info first;
  first.title = "first";
  Info stamps;
  stamps.release_timestamp = -1;
  stamps.timestamp = 12;
  const Case cases[] = {
      {"texts, lists and numbers",
       R"({"title": "T", "series": "S \u00e9", "tags": ["a", null, 3, ["x"], {"y": "z"}, "b"],
           "season_number": 2, "timestamp": 1683028800})",
       texts},
      {"nested members are not the record's",
       R"({"formats": [{"title": "no", "tags": ["no"]}], "thumbnails": {"title": "no"}})", Info{}},
      {"wrong types are left empty",
       R"({"title": 5, "series": ["S"], "tags": "a", "season_number": "2", "episode_number": 1.5,
           "timestamp": "x", "description": null, "id": true})",
       Info{}},
      {"of a key given twice the first counts, even when it was of no use",
       R"({"title": "first", "title": "second", "series": null, "series": "later"})", first},
      {"timestamps may be fractional or negative", R"({"release_timestamp": -0.5, "timestamp": 12.9})",
       stamps},
      {"a text over the bound is left empty", "{\"title\": \"" + std::string(64 * 1024 + 1, 'a') + "\"}",
       Info{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = Read(c.json);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(*info, c.want);
  }
}

// The byte offset counts from 0: in "{} {}" the second '{' is byte 3. In the NUL case the explicit
// length 18 keeps the NUL and " {}" in the input, and the NUL at byte 14 counts as trailing
// content rather than ending the text.
TEST(ReadInfo, FailsOnWhatIsNoRecord) {
  struct Case {
    std::string json;
    const char* error;
  };
  const Case cases[] = {
      {"[]", "not a JSON object"},
      {"\"title\"", "not a JSON object"},
      {"{\"title\": \"a\",}", "not valid JSON at byte 14: Missing a name for object member."},
      {"{} {}", "not valid JSON at byte 3: The document root must not be followed by other values."},
      {std::string("{\"title\": \"a\"}\0 {}", 18),
       "not valid JSON at byte 14: The document root must not be followed by other values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto info = Read(c.json);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message, c.error);
  }
}

// Texts keep their bytes, valid UTF-8 or not: the document repairs them, as
// it does tags' texts.
TEST(ReadInfo, KeepsTextBytes) {
  auto info = Read("{\"title\": \"a\xff\\u00e9\"}");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->title, "a\xff\xc3\xa9");
}

}  // namespace
}  // namespace publisher::sidecar

#include "platform/text/redact.hpp"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(RedactPasswords, HidesOnlyPasswords) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"https://user:secret@host/x", "https://user:xxxxx@host/x"},
      {"http://user@host/x", "http://user@host/x"},
      {"https://host/a:b@c", "https://host/a:b@c"},
      {"https://u:p@h:8080?q=a:b@c", "https://u:xxxxx@h:8080?q=a:b@c"},
      {"Get \"https://u:p%40ss@h/\": GET https://u:p%40ss@h/ giving up",
       "Get \"https://u:xxxxx@h/\": GET https://u:xxxxx@h/ giving up"},
      {"https://u:a@b@h/", "https://u:xxxxx@h/"},
      {"no url here: a@b", "no url here: a@b"},
      {"://x:y@z", "://x:y@z"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactPasswords(c.in), c.out);
  }
}

}  // namespace
}  // namespace platform::text

#include "application/fetch_turns.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace application {
namespace {

using Planned = FetchTurns::Planned;

// A context that ends shortly: a wait that blocks answers false then.
platform::Context Soon() {
  return platform::Context::WithDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
}

TEST(FetchTurns, AnAddressWaitsForEarlierArgumentsThatFetchItOrMayYet) {
  const std::string a = "http://host/a", b = "http://host/b";
  const platform::Context run = platform::Context::Background();
  FetchTurns turns({{a, false, ""}, {"", true, "m.nfo"}, {a, false, ""}, {b, false, ""}}, true, "/work");
  // The first argument waits for no one; the others wait for it and for
  // the media file, whose addresses are not known yet.
  EXPECT_TRUE(turns.AwaitAddress(run, 0, a));
  EXPECT_FALSE(turns.AwaitAddress(Soon(), 2, a));
  EXPECT_FALSE(turns.AwaitAddress(Soon(), 3, b));
  turns.Announce(1, {b});
  EXPECT_FALSE(turns.AwaitAddress(Soon(), 3, b));
  turns.Fetched(0, a);
  EXPECT_TRUE(turns.AwaitAddress(run, 2, a));
  // A later argument never holds up an earlier one.
  EXPECT_TRUE(turns.AwaitAddress(run, 1, b));
  turns.Finished(1);
  EXPECT_TRUE(turns.AwaitAddress(run, 3, b));
}

TEST(FetchTurns, AMediaFileWaitsForEarlierArgumentsThatMayWriteItsDocument) {
  const platform::Context run = platform::Context::Background();
  struct Case {
    const char* name;
    std::vector<Planned> planned;
    bool keep;
    std::string written;  // by argument 0
    bool waits;           // before argument 0 is concluded
    bool fetches;         // after
  } cases[] = {
      {"a page titled like it",
       {{"http://h/p", false, ""}, {"", true, "./clip.nfo"}},
       true,
       "clip.nfo",
       true,
       false},
      {"a page titled otherwise",
       {{"http://h/p", false, ""}, {"", true, "clip.nfo"}},
       true,
       "other.nfo",
       true,
       true},
      {"a page, the file in a folder",
       {{"http://h/p", false, ""}, {"", true, "sub/clip.nfo"}},
       true,
       "",
       false,
       true},
      {"the same file",
       {{"", true, "sub/clip.nfo"}, {"", true, "sub/./clip.nfo"}},
       true,
       "sub/clip.nfo",
       true,
       false},
      {"the same file, by its whole path",
       {{"", true, "clip.nfo"}, {"", true, "/work/clip.nfo"}},
       true,
       "clip.nfo",
       true,
       false},
      {"a page, the file by its whole path",
       {{"http://h/p", false, ""}, {"", true, "/work/clip.nfo"}},
       true,
       "clip.nfo",
       true,
       false},
      {"another file", {{"", true, "sub/a.nfo"}, {"", true, "sub/b.nfo"}}, true, "sub/a.nfo", false, true},
      {"replaced", {{"http://h/p", false, ""}, {"", true, "clip.nfo"}}, false, "clip.nfo", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FetchTurns turns(c.planned, c.keep, "/work");
    EXPECT_EQ(turns.AwaitOutput(Soon(), 1), !c.waits);
    turns.Concluded(0, c.written);
    EXPECT_EQ(turns.AwaitOutput(run, 1), c.fetches);
  }
}

}  // namespace
}  // namespace application

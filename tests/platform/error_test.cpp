/*
 * Checks that errors chain messages and causes, then that file operations report failures as
 * errors with the operation, path and system text. Wrap joins messages with ": " from outermost to
 * innermost, and Is searches the whole cause chain for a kind. The io cases use a TempDir as
 * scratch space and compare whole messages, including the operating system's wording.
 */
#include "platform/error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/io.hpp"
#include "support/temp_dir.hpp"

namespace platform {
namespace {

TEST(ErrorTest, WrapKeepsTheCauseReachable) {
  Error inner = MakeError("unexpected end", ErrorKind::eof);
  Error outer = Wrap("read config", inner);
  EXPECT_EQ(outer.Message(), "read config: unexpected end");
  // The wrapper gets kind other; the inner kind stays reachable only through cause, which is where
  // Is looks.
  EXPECT_EQ(outer.kind, ErrorKind::other);
  ASSERT_NE(outer.cause, nullptr);
  EXPECT_EQ(outer.cause->message, "unexpected end");
  EXPECT_TRUE(Is(outer, ErrorKind::eof));
  EXPECT_FALSE(Is(outer, ErrorKind::canceled));

  Error twice = Wrap("load", outer);
  EXPECT_EQ(twice.Message(), "load: read config: unexpected end");
  EXPECT_TRUE(Is(twice, ErrorKind::eof));

  // Unlike Wrap, WithCause keeps its own message alone but still links the cause, so the cause's
  // kind is found.
  Error plain = WithCause("missing response", MakeError("timeout", ErrorKind::canceled));
  EXPECT_EQ(plain.Message(), "missing response");
  EXPECT_TRUE(Is(plain, ErrorKind::canceled));
  EXPECT_TRUE(Is(MakeError("x", ErrorKind::not_found), ErrorKind::not_found));
  // Without an explicit kind, an error matches not_found only if it was given that kind.
  EXPECT_FALSE(Is(MakeError("x"), ErrorKind::not_found));

  Result<int> failed = Fail("http error");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "http error");
}

TEST(IoTest, OpenErrors) {
  testing_support::TempDir dir;
  std::string file = dir.Write("file", "x");
  struct Case {
    std::string path;
    std::string message;
    ErrorKind kind;
  } cases[] = {
      {dir.Join("missing"), "open " + dir.Join("missing") + ": No such file or directory",
       ErrorKind::not_found},
      {file + "/below", "open " + file + "/below: Not a directory", ErrorKind::other},
      {"", "open : No such file or directory", ErrorKind::not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = io::Open(c.path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.message);
    EXPECT_EQ(got.error().kind, c.kind);
  }
}

TEST(IoTest, ReadsAndSeeksAFile) {
  testing_support::TempDir dir;
  std::string path = dir.Write("file", "hello world");
  auto f = io::Open(path);
  ASSERT_TRUE(f.has_value()) << f.error().Message();
  // value_or(-1) turns a failure into -1, which can never match. The file is 11 bytes, and seeking
  // to 6 returns that offset, leaving "world" to read.
  EXPECT_EQ((*f)->Size().value_or(-1), 11);
  EXPECT_EQ((*f)->Seek(6, io::Whence::begin).value_or(-1), 6);
  auto rest = io::ReadAll(**f);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, "world");

  (*f)->Close();
  // Reading after Close fails with a message naming the operation and path, not with a system
  // error.
  std::array<char, 4> buf{};
  auto closed = (*f)->Read(buf);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().Message(), "read " + path + ": file already closed");
}

TEST(IoTest, ReadingADirectoryFails) {
  testing_support::TempDir dir;
  // Opening a directory succeeds; the failure appears only when reading.
  auto f = io::Open(dir.path());
  ASSERT_TRUE(f.has_value());
  auto got = io::ReadAll(**f);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "read " + dir.path() + ": Is a directory");
}

}  // namespace
}  // namespace platform

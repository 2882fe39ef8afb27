// Arguments that name something other than a regular file: opening one
// must never wait for another process.
#include "platform/io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

#include "support/temp_dir.hpp"

namespace {

TEST(OpenSpecialFiles, FifoWithoutWriterIsOpenedAndEmpty) {
  testing_support::TempDir dir;
  std::string path = dir.Join("episode.mp4");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);

  auto opened = std::async(std::launch::async, [&] { return platform::io::Open(path); });
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked open finish so the test can end.
    int writer = ::open(path.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
    FAIL() << "opening a FIFO waited for a writer";
  }
  auto file = opened.get();
  ASSERT_TRUE(file.has_value()) << file.error().message;
  char buf[16];
  auto n = (*file)->Read(buf);
  ASSERT_TRUE(n.has_value()) << n.error().message;
  EXPECT_EQ(*n, 0u);
}

TEST(OpenSpecialFiles, FifoWithWriterGivesItsBytes) {
  testing_support::TempDir dir;
  std::string path = dir.Join("config");
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  // A writer that is already there, as with a shell's process substitution.
  int writer = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "quiet = true\n", 13), 13);

  auto file = platform::io::Open(path);
  ::close(writer);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  auto text = platform::io::ReadAll(**file);
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "quiet = true\n");
}

// An input named directly is opened without following a link; one reached
// through a link is looked at before it is opened. Either way a device is
// refused before a byte is read and a missing file says so.
TEST(OpenSpecialFiles, InputsByWhatTheyName) {
  testing_support::TempDir dir;
  dir.Write("plain.mp4", "moov");
  std::filesystem::create_symlink("plain.mp4", dir.Join("to-plain.mp4"));
  std::filesystem::create_symlink("/dev/zero", dir.Join("to-zero.mp4"));
  std::filesystem::create_symlink("gone.mp4", dir.Join("dangling.mp4"));
  struct Case {
    std::string path;
    std::string text;   // what reading gives, when it opens
    std::string error;  // else the error
  };
  const Case cases[] = {
      {dir.Join("plain.mp4"), "moov", ""},
      {dir.Join("to-plain.mp4"), "moov", ""},
      {dir.Join("to-zero.mp4"), "", "read " + dir.Join("to-zero.mp4") + ": not a regular file"},
      {"/dev/null", "", "read /dev/null: not a regular file"},
      {dir.Join("dangling.mp4"), "", "open " + dir.Join("dangling.mp4") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto file = platform::io::OpenInput(c.path);
    if (!c.error.empty()) {
      ASSERT_FALSE(file.has_value());
      EXPECT_EQ(file.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(file.has_value()) << file.error().message;
    auto size = (*file)->Size();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, static_cast<std::int64_t>(c.text.size()));
    auto text = platform::io::ReadAll(**file);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, c.text);
  }
}

}  // namespace

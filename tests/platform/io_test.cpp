// Arguments that name something other than a regular file: opening one
// must never wait for another process.
#include "platform/io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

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

}  // namespace

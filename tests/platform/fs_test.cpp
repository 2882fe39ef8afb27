/*
 * Tests file helpers against a real temporary directory. WriteFileAtomic replaces a file's
 * contents through a temporary file and a rename. CreateFileAtomic, CreateLinkOrCopy and
 * TemporaryFile::Commit only ever add a name that is free. The Check and CheckBeside dry runs must
 * fail with the same text as the real call and leave the directory as it was. EntryCount after
 * each step shows that no temporary file is left behind, and tests that change the umask restore
 * it right after the call.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace platform::fs {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Returns the permission, setuid, setgid and sticky bits, dropping the file type bits.
unsigned Mode(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// directory_iterator skips "." and "..", so the count is just the real entries. The tests use it
// to show that no temporary file remains.
int EntryCount(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(WriteFileAtomic, NewFileGetsUmaskedMode) {
  TempDir dir;
  mode_t old = ::umask(022);
  std::string path = dir.Join("a.nfo");
  ASSERT_TRUE(WriteFileAtomic(path, "hello"));
  ::umask(old);
  EXPECT_EQ(ReadFile(path), "hello");
  // 0644 is 0666 with the 022 umask bits cleared.
  EXPECT_EQ(Mode(path), 0644u);
  EXPECT_EQ(EntryCount(dir.path()), 1);
}

TEST(WriteFileAtomic, ReplacingKeepsPermissionsAndFollowsLinks) {
  TempDir dir;
  std::string target = dir.Write("real.nfo", "old contents that are longer");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  std::string link = dir.Join("link.nfo");
  ASSERT_EQ(::symlink("real.nfo", link.c_str()), 0);

  // Writing through the link replaces the target's contents. The target keeps its 0600 mode, the
  // link stays a link, and only the two names exist.
  ASSERT_TRUE(WriteFileAtomic(link, "new"));
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(EntryCount(dir.path()), 2);
}

TEST(WriteFileAtomic, IdenticalContentLeavesTheFileAlone) {
  TempDir dir;
  std::string path = dir.Write("same.nfo", "same");
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "same"));
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // Equal contents mean no write at all. A replacement by rename would show a new inode.
  EXPECT_EQ(before.st_ino, after.st_ino);

  // Same length, other bytes: replaced.
  ASSERT_TRUE(WriteFileAtomic(path, "diff"));
  EXPECT_EQ(ReadFile(path), "diff");
  // Longer contents are replaced as well, so a size mismatch alone triggers the write.
  ASSERT_TRUE(WriteFileAtomic(path, "longer"));
  EXPECT_EQ(ReadFile(path), "longer");
}

TEST(WriteFileAtomic, FailureLeavesOldFileAndNoTemporary) {
  TempDir dir;
  // A directory in the way stops root as well as anyone else.
  std::filesystem::create_directory(dir.Join("out.nfo"));
  auto r = WriteFileAtomic(dir.Join("out.nfo"), "x");
  ASSERT_FALSE(r);
  // Errors read "write <path>: " followed by the system's error text.
  EXPECT_EQ(r.error().message, "write " + dir.Join("out.nfo") + ": Is a directory");

  auto missing = WriteFileAtomic(dir.Join("no/such/dir.nfo"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "write " + dir.Join("no/such/dir.nfo") + ": No such file or directory");

  std::string name(256, 'n');
  auto too_long = WriteFileAtomic(dir.Join(name), "x");
  ASSERT_FALSE(too_long);
  // A 256-byte name is over the usual 255-byte limit. The failure comes at "rename", so the
  // temporary with its short name was made and then removed: the one entry left is the "out.nfo"
  // directory.
  EXPECT_EQ(too_long.error().message, "rename " + dir.Join(name) + ": File name too long");
  EXPECT_EQ(EntryCount(dir.path()), 1);
}

TEST(WriteFileAtomic, ReplacesOnlyRegularFiles) {
  TempDir dir;
  // The cases set up a fifo, a link whose target is missing from the "elsewhere" directory, links
  // to the fifo and to /dev/null, and a two-link loop.
  ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("elsewhere/made.nfo", dir.Join("dangling.nfo").c_str()), 0);
  std::filesystem::create_directory(dir.Join("elsewhere"));
  ASSERT_EQ(::symlink("fifo", dir.Join("to-fifo.nfo").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.Join("to-null.nfo").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b.nfo", dir.Join("loop-a.nfo").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a.nfo", dir.Join("loop-b.nfo").c_str()), 0);
  struct Case {
    std::string name, reason;
  } cases[] = {
      {"fifo", "not a regular file"},
      {"dangling.nfo", "symbolic link to a missing file"},
      {"to-fifo.nfo", "not a regular file"},
      {"to-null.nfo", "not a regular file"},
      {"loop-a.nfo", "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = WriteFileAtomic(dir.Join(c.name), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "write " + dir.Join(c.name) + ": " + c.reason);
    // A dry run is refused alike.
    auto checked = CheckWritable(dir.Join(c.name));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, r.error().message);
  }
  // The seven entries are exactly the six set up plus "elsewhere". Nothing was created, not even
  // at the dangling link's target.
  EXPECT_EQ(EntryCount(dir.path()), 7);
  EXPECT_EQ(EntryCount(dir.Join("elsewhere")), 0);
  struct stat st;
  ASSERT_EQ(::lstat(dir.Join("fifo").c_str(), &st), 0);
  // lstat shows the fifo is still a fifo, not replaced by a regular file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CheckWritable, SaysWhatTheWriteWouldAndChangesNothing) {
  TempDir dir;
  dir.Write("old.nfo", "old");
  ASSERT_EQ(::symlink("old.nfo", dir.Join("link.nfo").c_str()), 0);
  // A new name, an existing regular file and a link to one all pass.
  for (std::string name : {"new.nfo", "old.nfo", "link.nfo"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(CheckWritable(dir.Join(name)));
  }
  std::string missing = dir.Join("missing/new.nfo");
  auto checked = CheckWritable(missing);
  ASSERT_FALSE(checked);
  auto written = WriteFileAtomic(missing, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(checked.error().message, written.error().message);
  // The failed check and the failed write made no "missing" directory and left "old.nfo"
  // untouched.
  EXPECT_EQ(EntryCount(dir.path()), 2);
  EXPECT_EQ(ReadFile(dir.Join("old.nfo")), "old");
}

// A dry run's picture meets the error its real creation meets, and the
// check makes nothing.
TEST(CheckCreate, SaysWhatTheCreationWouldAndChangesNothing) {
  TempDir dir;
  dir.Write("taken.jpg", "old");
  ASSERT_EQ(::symlink("nowhere.jpg", dir.Join("dangling.jpg").c_str()), 0);
  // An existing file, a dangling link, a missing parent and a 256-byte name each block creation,
  // and the check must fail with the same text.
  for (const std::string& name : std::vector<std::string>{"taken.jpg", "dangling.jpg", "missing/new.jpg",
                                                          std::string(256, 'n') + ".jpg"}) {
    SCOPED_TRACE(name);
    auto checked = CheckCreate(dir.Join(name));
    ASSERT_FALSE(checked);
    auto created = CreateFileAtomic(dir.Join(name), "x");
    ASSERT_FALSE(created);
    EXPECT_EQ(checked.error().message, created.error().message);
  }
  // Beside makes a temporary next to the given base path, so a missing directory fails it, and
  // CheckBeside must say the same.
  auto beside = TemporaryFile::Beside(dir.Join("missing/new"));
  ASSERT_FALSE(beside);
  auto checked = TemporaryFile::CheckBeside(dir.Join("missing/new"));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, beside.error().message);
  EXPECT_TRUE(CheckCreate(dir.Join("free.jpg")));
  EXPECT_TRUE(TemporaryFile::CheckBeside(dir.Join("free")));
  // Two entries means neither the passing checks nor the failed creations left anything behind.
  EXPECT_EQ(EntryCount(dir.path()), 2);
  EXPECT_TRUE(CreateFileAtomic(dir.Join("free.jpg"), "x"));
}

TEST(CreateFileAtomic, NewFileWholeWithUmaskedMode) {
  TempDir dir;
  mode_t old = ::umask(027);
  std::string path = dir.Join("a-thumb.jpg");
  // Bytes above 0x7F are written as given, byte for byte.
  ASSERT_TRUE(CreateFileAtomic(path, "\xFF\xD8\xFF image"));
  ::umask(old);
  EXPECT_EQ(ReadFile(path), "\xFF\xD8\xFF image");
  // 0640 is 0666 with the 027 umask bits cleared.
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1);
}

// Whatever is at the name stays as it was, a link is not followed, and no
// temporary file is left: an image is only ever added.
TEST(CreateFileAtomic, AndCreateLinkOrCopyNeverReplace) {
  TempDir dir;
  dir.Write("file.jpg", "kept");
  dir.Write("source.jpg", "new bytes");
  ASSERT_EQ(::mkfifo(dir.Join("fifo.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("elsewhere.jpg", dir.Join("dangling.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("file.jpg", dir.Join("link.jpg").c_str()), 0);
  int fd = ::open(dir.Join("source.jpg").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A regular file, a fifo, a dangling link and a link to a file each count as taken. Links are
  // not followed, so "elsewhere.jpg" is never made.
  for (const char* name : {"file.jpg", "fifo.jpg", "dangling.jpg", "link.jpg"}) {
    SCOPED_TRACE(name);
    auto created = CreateFileAtomic(dir.Join(name), "new bytes");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "create " + dir.Join(name) + ": File exists");
    // The last argument is the byte bound that applies if the data must be copied rather than
    // linked.
    auto linked = CreateLinkOrCopy(fd, dir.Join(name), 100);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message, "create " + dir.Join(name) + ": File exists");
  }
  ::close(fd);
  EXPECT_EQ(ReadFile(dir.Join("file.jpg")), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.Join("elsewhere.jpg")));
  // The five entries are those set up before the loop.
  EXPECT_EQ(EntryCount(dir.path()), 5);
}

TEST(CreateLinkOrCopy, LinksTheOpenFile) {
  TempDir dir;
  dir.Write("a.jpg", "image bytes");
  int fd = ::open(dir.Join("a.jpg").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The name may point elsewhere by now: the file opened is the one linked.
  ASSERT_EQ(::rename(dir.Join("a.jpg").c_str(), dir.Join("moved.jpg").c_str()), 0);
  dir.Write("a.jpg", "swapped in");
  ASSERT_TRUE(CreateLinkOrCopy(fd, dir.Join("a-thumb.jpg"), 100));
  ::close(fd);
  struct stat a, b;
  ASSERT_EQ(::stat(dir.Join("moved.jpg").c_str(), &a), 0);
  ASSERT_EQ(::stat(dir.Join("a-thumb.jpg").c_str(), &b), 0);
  // Equal inodes show a hard link rather than a copy.
  EXPECT_EQ(a.st_ino, b.st_ino);
}

// Across file systems no link can be made: the bytes are copied, within the
// bound.
TEST(CreateLinkOrCopy, CopiesAcrossFileSystemsWithinTheBound) {
  TempDir dir;
  struct stat shm, here;
  // Skips unless /dev/shm lies on a device other than the temporary directory's.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::string source = "/dev/shm/vantile-fs-test-" + std::to_string(::getpid());
  {
    std::FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("0123456789", f);
    std::fclose(f);
  }
  int fd = ::open(source.c_str(), O_RDONLY);
  ::unlink(source.c_str());
  ASSERT_GE(fd, 0);
  mode_t old = ::umask(022);
  // A bound equal to the 10-byte size is allowed, and the copy's mode follows the umask like any
  // new file.
  ASSERT_TRUE(CreateLinkOrCopy(fd, dir.Join("copy.jpg"), 10));
  ::umask(old);
  EXPECT_EQ(ReadFile(dir.Join("copy.jpg")), "0123456789");
  EXPECT_EQ(Mode(dir.Join("copy.jpg")), 0644u);
  auto r = CreateLinkOrCopy(fd, dir.Join("big.jpg"), 9);
  ::close(fd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "copy to " + dir.Join("big.jpg") + ": larger than 9 bytes");
  // The failed copy left no partial file: only "copy.jpg" remains.
  EXPECT_EQ(EntryCount(dir.path()), 1);
}

// Filled, let go of and named later (on another thread, under -jobs): the
// name is taken only while free, and a file never named is removed.
TEST(TemporaryFile, NamedWhenFreeElseRemoved) {
  TempDir dir;
  dir.Write("taken.png", "kept");
  {
    auto unnamed = TemporaryFile::Beside(dir.Join("a"));
    ASSERT_TRUE(unnamed);
    ASSERT_TRUE(unnamed->Write("never named"));
    // The count is "taken.png" plus the unnamed temporary. Leaving the scope without Commit
    // removes it.
    EXPECT_EQ(EntryCount(dir.path()), 2);
  }
  EXPECT_EQ(EntryCount(dir.path()), 1);
  for (const char* name : {"a.png", "taken.png"}) {
    SCOPED_TRACE(name);
    auto file = TemporaryFile::Beside(dir.Join("a"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("\x89PNG"));
    ASSERT_TRUE(file->Write(" rest"));
    // The file is closed before Commit, which takes the name only while it is free. For
    // "taken.png" the commit fails, the old file is kept, and the temporary goes away.
    ASSERT_TRUE(file->Close());
    auto committed = file->Commit(dir.Join(name));
    EXPECT_EQ(committed.has_value(), std::string(name) == "a.png");
  }
  EXPECT_EQ(ReadFile(dir.Join("a.png")), "\x89PNG rest");
  EXPECT_EQ(ReadFile(dir.Join("taken.png")), "kept");
  EXPECT_EQ(EntryCount(dir.path()), 2);
}

TEST(EntryExists, CountsLinksToNothing) {
  TempDir dir;
  ASSERT_EQ(::symlink("missing", dir.Join("dangling").c_str()), 0);
  // A dangling link counts as an entry even though its target is missing, and a directory counts
  // too.
  EXPECT_TRUE(EntryExists(dir.Join("dangling")));
  EXPECT_TRUE(EntryExists(dir.path()));
  EXPECT_FALSE(EntryExists(dir.Join("missing")));
}

TEST(MkdirAll, CreatesParentsAndRejectsFiles) {
  TempDir dir;
  mode_t old = ::umask(022);
  ASSERT_TRUE(MkdirAll(dir.Join("a/b/c"), 0700));
  ::umask(old);
  // Parents made along the way get the same mode as the last directory.
  EXPECT_EQ(Mode(dir.Join("a")), 0700u);
  EXPECT_EQ(Mode(dir.Join("a/b/c")), 0700u);
  // A path that already exists as a directory succeeds.
  EXPECT_TRUE(MkdirAll(dir.Join("a/b"), 0700));

  std::string file = dir.Write("file", "x");
  auto r = MkdirAll(file, 0700);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "mkdir " + file + ": Not a directory");
  // An empty path fails.
  EXPECT_FALSE(MkdirAll("", 0700));
}

TEST(Clean, Paths) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/home/u/.cache/corvandel", "/home/u/.cache/corvandel"},
      {"/tmp//corvandel", "/tmp/corvandel"},
      {"/tmp/x/../corvandel/", "/tmp/corvandel"},
      {"rel/./a/../b", "rel/b"},
      {"../x", "../x"},
      {"/../x", "/x"},
      {"", "."},
  };
  // Cleaning is purely textual. Repeated slashes collapse, "." elements drop, ".." removes the
  // element before it, and a trailing slash goes. A leading ".." stays on a relative path but
  // drops at the root, and an empty path becomes ".".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.out);
  }
}

}  // namespace
}  // namespace platform::fs

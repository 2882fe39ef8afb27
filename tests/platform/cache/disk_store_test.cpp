/*
 * Exercises DiskStore on its own: a store keeps one file per key in a directory, named by the
 * SHA-256 hex of the key, with a memory layer in front whose byte limit is the optional second
 * constructor argument, 0 in several tests so reads go to disk. Tests fill a TempDir, sometimes
 * plant damaged files, links, FIFOs or loose permissions by hand, then check that Get misses
 * rather than fails and that Set and Delete leave exactly the expected names. Several instances
 * share one directory, as separate processes would.
 */
#include "platform/cache/disk_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/cache/private_directory.hpp"
#include "support/temp_dir.hpp"

namespace platform::cache {
namespace {

using testing_support::TempDir;

// A minimal 200 text/html entry; only the body varies, so tests tell entries apart by it.
CachedResponse Page(std::string body) {
  CachedResponse r;
  r.status = 200;
  r.reason = "OK";
  r.headers.Add("Content-Type", "text/html");
  r.body = std::move(body);
  return r;
}

// Lists names in dir unsorted, temporaries included, so tests can see that nothing stray was left
// behind.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(DiskStore, KeepsEntriesAcrossInstancesAsPrivateFiles) {
  TempDir dir;
  {
    // The store is destroyed at the closing brace before the next is built, so the later read can
    // only come from disk.
    DiskStore store(dir.path());
    store.Set("https://example.test/", Page("hello"));
  }
  DiskStore later(dir.path());
  auto got = later.Get("https://example.test/");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->body, "hello");
  EXPECT_FALSE(later.Get("https://example.test/other").has_value());

  // One file, named by the key's hash, readable by its owner only, and no
  // temporary file left behind.
  std::string name = std::filesystem::path(later.PathFor("https://example.test/")).filename();
  // The file name is exactly the SHA-256 hex of the key, with no prefix or suffix.
  EXPECT_EQ(name, Sha256Hex("https://example.test/"));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  struct stat st {};
  ASSERT_EQ(::stat(later.PathFor("https://example.test/").c_str(), &st), 0);
  // 0600 is read and write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  later.Delete("https://example.test/");
  EXPECT_FALSE(later.Get("https://example.test/").has_value());
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(DiskStore, DamagedOrForeignFilesAreMisses) {
  TempDir dir;
  const std::string key = "https://example.test/";
  // Memory limit 0, so the bytes read back from the files below are exactly what Set wrote to
  // disk.
  DiskStore writer(dir.path(), 0);
  writer.Set("https://example.test/elsewhere", Page("other page"));
  const std::string other = testing_support::ReadFile(writer.PathFor("https://example.test/elsewhere"));
  writer.Set(key, Page("hello"));
  const std::string good = testing_support::ReadFile(writer.PathFor(key));
  ASSERT_FALSE(good.empty());

  struct Case {
    const char* name;
    std::string content;
  };
  std::string corrupt = good;
  // Flipping bit 0x20 of the middle byte keeps the file's length while changing its content, and
  // that must still be rejected.
  corrupt[corrupt.size() / 2] ^= 0x20;
  const Case cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 10)},
      {"corrupt", corrupt},
      {"foreign", "not a cache entry"},
      {"entry of another key", other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(writer.PathFor(key));
    // Each content is written under the key's own file name; for the last case the other key's
    // entry is well formed but was written for a different key, and it must miss too.
    dir.Write(std::filesystem::path(writer.PathFor(key)).filename(), c.content);
    // A fresh reader per case, so no memory layer can answer from an earlier case.
    DiskStore reader(dir.path());
    EXPECT_FALSE(reader.Get(key).has_value());
  }
  // A directory where the file should be is a miss too.
  std::filesystem::remove(writer.PathFor(key));
  std::filesystem::create_directory(writer.PathFor(key));
  EXPECT_FALSE(DiskStore(dir.path()).Get(key).has_value());
}

TEST(DiskStore, EntriesThatAreNotPlainFilesOfOursAreMisses) {
  // Each would cost all memory or wait for ever if it were read.
  const std::string key = "https://example.test/";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> plant;
  };
  const Case cases[] = {
      {"link to /dev/zero",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"file beyond any entry's size",
       [](const std::string& path) {
         // Sparse: it costs no disk, but reading it would cost its size.
         FILE* f = std::fopen(path.c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fclose(f);
         // One byte over kMaxEntryBytes, reached by growing an empty file, so nothing is actually
         // written.
         std::filesystem::resize_file(path, DiskStore::kMaxEntryBytes + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskStore store(dir.path(), 0);
    // Planted at the exact path the key maps to, so Get reaches it.
    c.plant(store.PathFor(key));
    EXPECT_FALSE(store.Get(key).has_value());
    // The planted name is replaced by a real entry all the same.
    store.Set(key, Page("hello"));
    ASSERT_TRUE(store.Get(key).has_value());
    EXPECT_EQ(store.Get(key)->body, "hello");
  }

  // A link to a good entry is not followed either: the directory's files
  // are the store's own.
  TempDir dir;
  DiskStore store(dir.path(), 0);
  store.Set("https://example.test/elsewhere", Page("other"));
  // The real entry is moved aside and a link to it put in its place, so the target is a valid
  // entry for that very key, and Get still misses.
  std::filesystem::rename(store.PathFor("https://example.test/elsewhere"), dir.Join("aside"));
  std::filesystem::create_symlink(dir.Join("aside"), store.PathFor("https://example.test/elsewhere"));
  EXPECT_FALSE(store.Get("https://example.test/elsewhere").has_value());
}

TEST(DiskStore, DirectoryOthersMayWriteToIsNotUsed) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: leave as made
  };
  const Case cases[] = {
      {"group writable", 0770, 0},
      {"world writable", 0777, 0},
      {"sticky world writable", 01777, 0},
      {"another user's", 0700, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string cache = dir.Join("cache");
    {
      std::filesystem::create_directory(cache);
      // Made while the directory is still private; the planted entry must not be read back once
      // the mode or owner changes.
      DiskStore before(cache);
      before.Set("k", Page("planted"));
    }
    ASSERT_EQ(::chmod(cache.c_str(), c.mode), 0);
    // Giving the directory to uid 65534 needs root; without it the case is reported and skipped
    // rather than failed.
    if (c.owner != 0 && ::chown(cache.c_str(), c.owner, c.owner) != 0) {
      std::cout << "skipped \"" << c.name << "\": cannot give the directory away (not root)\n";
      continue;
    }
    auto check = CheckPrivateDirectory(cache);
    ASSERT_FALSE(check.has_value());
    // The error names the offending directory's path.
    EXPECT_NE(check.error().message.find(cache), std::string::npos) << check.error().message;
    DiskStore store(cache);
    EXPECT_FALSE(store.Get("k").has_value());
    store.Set("other", Page("x"));
    // Set returns normally, but the planted file is still the only name, so nothing was written
    // into the directory.
    EXPECT_EQ(Names(cache).size(), 1u);
  }
  TempDir own;
  // A TempDir made and owned by the test user passes the check.
  EXPECT_TRUE(CheckPrivateDirectory(own.path()).has_value());
}

TEST(DiskStore, RemovesOnlyItsOwnStaleTemporaries) {
  TempDir dir;
  const std::string hash = Sha256Hex("https://example.test/");
  const auto now = std::chrono::system_clock::now();
  // Five seconds past kStaleTemporaryAge puts the old files clearly beyond the cutoff.
  const auto old = now - DiskStore::kStaleTemporaryAge - std::chrono::seconds(5);
  auto age = [&](const std::string& path, std::chrono::system_clock::time_point when) {
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = std::chrono::system_clock::to_time_t(when);
    times[0].tv_usec = times[1].tv_usec = 0;
    // lutimes sets the times of a link itself rather than its target, so aging the link below
    // leaves the entry it points at untouched.
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
  };
  struct Case {
    std::string name;
    bool old;
    bool removed;
  };
  const Case cases[] = {
      {hash + ".tmp-aB3xY9", true, true},
      {hash + ".tmp-aB3xY8", false, false},  // a writer may be busy with it
      {hash, true, false},                   // an entry
      {"notes.tmp-aB3xY9", true, false},     // not one of ours
      {hash + ".tmp-aB3xY9.bak", true, false},
      {hash.substr(0, 63) + "G.tmp-aB3xY9", true, false},
  };
  for (const Case& c : cases) {
    age(dir.Write(c.name, "x"), c.old ? old : now);
  }
  // A directory or link with the name of a temporary is not ours either.
  std::filesystem::create_directory(dir.Join(hash + ".tmp-dirdir"));
  age(dir.Join(hash + ".tmp-dirdir"), old);
  std::filesystem::create_symlink(dir.Join(hash), dir.Join(hash + ".tmp-linkln"));
  age(dir.Join(hash + ".tmp-linkln"), old);

  DiskStore store(dir.path());
  // Of all the planted names only the first case, an old regular file named hash plus .tmp- and a
  // suffix, is removed; the young one, the entry, foreign names, the .bak and non-hex variants,
  // the directory and the link all stay, so the count is 1.
  EXPECT_EQ(store.RemoveStaleTemporaries(now), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing_support::Exists(dir.Join(c.name)), !c.removed);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.Join(hash + ".tmp-dirdir")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Join(hash + ".tmp-linkln")));
}

// For a dry run: entries are read, what would be stored is kept in memory
// for the run, and the directory (or the lack of one) stays as it was.
TEST(DiskStore, ReadOnlyReadsAndChangesNothing) {
  TempDir dir;
  const std::string hash = Sha256Hex("https://example.test/");
  {
    DiskStore store(dir.path());
    store.Set("https://example.test/", Page("stored"));
  }
  const std::string temporary = dir.Write(hash + ".tmp-aB3xY9", "x");
  // Times of zero put the temporary at the epoch, far older than the stale age, so only read-only
  // mode explains it surviving.
  timeval times[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(::lutimes(temporary.c_str(), times), 0);
  const std::string entry = testing_support::ReadFile(dir.Join(hash));

  DiskStore store(dir.path(), DiskStore::kDefaultMemoryLimit, DiskStore::Access::read_only);
  // Read-only mode deletes nothing and reports 0.
  EXPECT_EQ(store.RemoveStaleTemporaries(std::chrono::system_clock::now()), 0u);
  ASSERT_TRUE(store.Get("https://example.test/").has_value());
  EXPECT_EQ(store.Get("https://example.test/")->body, "stored");
  store.Set("https://example.test/", Page("newer"));
  store.Set("https://example.test/other", Page("other"));
  EXPECT_EQ(store.Get("https://example.test/")->body, "newer");
  EXPECT_EQ(store.Get("https://example.test/other")->body, "other");
  store.Delete("https://example.test/other");
  EXPECT_FALSE(store.Get("https://example.test/other").has_value());
  store.Delete("https://example.test/");
  // Set and Delete acted on memory only: the read-only store saw its own writes, yet the entry
  // file still holds the bytes saved before.
  EXPECT_EQ(testing_support::ReadFile(dir.Join(hash)), entry);
  auto names = Names(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{hash, hash + ".tmp-aB3xY9"}));

  // Without its directory the store still keeps the run's pages in memory.
  DiskStore missing(dir.Join("absent"), DiskStore::kDefaultMemoryLimit, DiskStore::Access::read_only);
  // The absent directory is not created; the page lives in memory for this store's lifetime only.
  missing.Set("https://example.test/", Page("fetched"));
  EXPECT_EQ(missing.Get("https://example.test/")->body, "fetched");
  EXPECT_FALSE(testing_support::Exists(dir.Join("absent")));
}

TEST(DiskStore, WriteFailuresAreIgnored) {
  TempDir dir;
  // The directory does not exist and the store has no memory, so Set has nowhere to keep the
  // entry; it returns without error, Get misses and nothing is created.
  DiskStore store(dir.Join("missing"), 0);
  store.Set("k", Page("x"));
  EXPECT_FALSE(store.Get("k").has_value());
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(DiskStore, MemoryLayerDropsEntriesButDiskKeepsThem) {
  TempDir dir;
  // Room for about two entries of this size.
  DiskStore store(dir.path(), 2 * 1200);
  // Five 1000-byte bodies against a 2400-byte layer push older ones out of memory, yet each Get
  // below succeeds because every entry was also written to disk.
  for (int i = 0; i < 5; ++i) store.Set(std::to_string(i), Page(std::string(1000, 'a' + i)));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto got = store.Get(std::to_string(i));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->body, std::string(1000, 'a' + i));
  }
  // An entry larger than the whole layer is still stored on disk.
  DiskStore tiny(dir.path(), 10);
  // 100 bytes against a 10-byte layer: it cannot fit in memory, yet a separate store reads it from
  // disk.
  tiny.Set("big", Page(std::string(100, 'b')));
  EXPECT_EQ(DiskStore(dir.path()).Get("big")->body, std::string(100, 'b'));
}

TEST(DiskStore, ConcurrentWritersNeverLeaveATornEntry) {
  TempDir dir;
  const std::string key = "https://example.test/contended";
  // Each writer has its own store without memory, as separate processes
  // would; bodies are large so that writes overlap.
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::atomic<int> hits = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      DiskStore store(dir.path(), 0);
      // Three writers each store 15 bodies of 256 KiB filled with their own letter, so a short
      // body or mixed letters in any read would reveal a torn entry.
      for (int i = 0; i < 15; ++i) store.Set(key, Page(std::string(256 * 1024, static_cast<char>('a' + w))));
    });
  }
  std::thread reader([&] {
    DiskStore store(dir.path(), 0);
    for (;;) {
      bool last = stop;  // one more look once every writer is done
      auto got = store.Get(key);
      // After stop is seen, this final read decides the exit; before that, a miss just retries.
      if (last && !got) break;
      if (!got) continue;
      ++hits;
      const std::string& b = got->body;
      if (b.size() != 256 * 1024 || b.find_first_not_of(b[0]) != std::string::npos) ++torn;
      if (last) break;
    }
  });
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // At least one read must have found an entry, or the torn check proved nothing.
  EXPECT_GT(hits, 0);
  EXPECT_EQ(Names(dir.path()).size(), 1u);  // no temporary files left
}

}  // namespace
}  // namespace platform::cache

#include "platform/cache/disk_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace platform::cache {
namespace {

using testing_support::TempDir;

CachedResponse Page(std::string body) {
  CachedResponse r;
  r.status = 200;
  r.reason = "OK";
  r.headers.Add("Content-Type", "text/html");
  r.body = std::move(body);
  return r;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(DiskStore, KeepsEntriesAcrossInstancesAsPrivateFiles) {
  TempDir dir;
  {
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
  EXPECT_EQ(name, Sha256Hex("https://example.test/"));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  struct stat st {};
  ASSERT_EQ(::stat(later.PathFor("https://example.test/").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  later.Delete("https://example.test/");
  EXPECT_FALSE(later.Get("https://example.test/").has_value());
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(DiskStore, DamagedOrForeignFilesAreMisses) {
  TempDir dir;
  const std::string key = "https://example.test/";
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
    dir.Write(std::filesystem::path(writer.PathFor(key)).filename(), c.content);
    DiskStore reader(dir.path());
    EXPECT_FALSE(reader.Get(key).has_value());
  }
  // A directory where the file should be is a miss too.
  std::filesystem::remove(writer.PathFor(key));
  std::filesystem::create_directory(writer.PathFor(key));
  EXPECT_FALSE(DiskStore(dir.path()).Get(key).has_value());
}

TEST(DiskStore, WriteFailuresAreIgnored) {
  TempDir dir;
  DiskStore store(dir.Join("missing"), 0);
  store.Set("k", Page("x"));
  EXPECT_FALSE(store.Get("k").has_value());
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(DiskStore, MemoryLayerDropsEntriesButDiskKeepsThem) {
  TempDir dir;
  // Room for about two entries of this size.
  DiskStore store(dir.path(), 2 * 1200);
  for (int i = 0; i < 5; ++i) store.Set(std::to_string(i), Page(std::string(1000, 'a' + i)));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto got = store.Get(std::to_string(i));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->body, std::string(1000, 'a' + i));
  }
  // An entry larger than the whole layer is still stored on disk.
  DiskStore tiny(dir.path(), 10);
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
      for (int i = 0; i < 15; ++i) store.Set(key, Page(std::string(256 * 1024, static_cast<char>('a' + w))));
    });
  }
  std::thread reader([&] {
    DiskStore store(dir.path(), 0);
    for (;;) {
      bool last = stop;  // one more look once every writer is done
      auto got = store.Get(key);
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
  EXPECT_GT(hits, 0);
  EXPECT_EQ(Names(dir.path()).size(), 1u);  // no temporary files left
}

}  // namespace
}  // namespace platform::cache

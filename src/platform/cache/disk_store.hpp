#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/cache/entry.hpp"

namespace platform::cache {

// Cached responses kept as files directly in one directory, one file per key
// named by the key's SHA-256, with the entries read or written lately also
// kept in memory up to `memory_limit` bytes. Safe to share between threads;
// several processes may use one directory at once.
//
// The directory is opened once, when the store is made, and used only if
// it is private to this user (see CheckPrivateDirectory); otherwise every
// lookup misses and nothing is written. Entry files are read only when they
// are regular files (links are not followed) of at most kMaxEntryBytes.
// A read-only store changes nothing in the directory: what it would store
// is kept in memory only, and nothing is removed.
class DiskStore {
 public:
  enum class Access { read_write, read_only };
  static constexpr std::size_t kDefaultMemoryLimit = 104857600;  // 100 MiB
  // Twice the largest body the cache keeps (16 MiB), so no entry of ours
  // comes near it; a larger file is not ours and reading it would only cost
  // memory.
  static constexpr std::size_t kMaxEntryBytes = 32 << 20;
  // A temporary file this old was left by a writer that died before its
  // rename; a live writer renames within moments.
  static constexpr std::chrono::minutes kStaleTemporaryAge{10};

  explicit DiskStore(std::string dir, std::size_t memory_limit = kDefaultMemoryLimit,
                     Access access = Access::read_write);
  ~DiskStore();
  DiskStore(const DiskStore&) = delete;
  DiskStore& operator=(const DiskStore&) = delete;

  // The response stored under `key`; nullopt when there is none or its file
  // is unreadable, short, corrupt or holds another key.
  std::optional<CachedResponse> Get(const std::string& key);
  // Stores the response under `key`, replacing any other; a failure to write
  // leaves the previous file (or none) in place and is otherwise ignored.
  void Set(const std::string& key, const CachedResponse& response);
  void Delete(const std::string& key);

  // The path of the file that holds `key`.
  std::string PathFor(const std::string& key) const;

  // Removes the store's own temporary files that are older than
  // kStaleTemporaryAge at `now`: the remains of writers that ended between
  // writing an entry and renaming it into place. Returns how many went.
  std::size_t RemoveStaleTemporaries(std::chrono::system_clock::time_point now);

 private:
  struct Held {
    std::shared_ptr<const CachedResponse> response;
    std::size_t size = 0;
  };
  void Remember(const std::string& key, std::shared_ptr<const CachedResponse> response, std::size_t size);
  void Forget(const std::string& key);

  std::string dir_;
  int dir_fd_ = -1;  // -1: not usable, every lookup misses
  Access access_;
  std::size_t memory_limit_;
  std::mutex mu_;
  std::unordered_map<std::string, Held> memory_;
  std::size_t memory_used_ = 0;
};

}  // namespace platform::cache

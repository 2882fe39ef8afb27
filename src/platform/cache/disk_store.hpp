#pragma once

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
class DiskStore {
 public:
  static constexpr std::size_t kDefaultMemoryLimit = 104857600;  // 100 MiB

  explicit DiskStore(std::string dir, std::size_t memory_limit = kDefaultMemoryLimit);

  // The response stored under `key`; nullopt when there is none or its file
  // is unreadable, short, corrupt or holds another key.
  std::optional<CachedResponse> Get(const std::string& key);
  // Stores the response under `key`, replacing any other; a failure to write
  // leaves the previous file (or none) in place and is otherwise ignored.
  void Set(const std::string& key, const CachedResponse& response);
  void Delete(const std::string& key);

  // The path of the file that holds `key`.
  std::string PathFor(const std::string& key) const;

 private:
  struct Held {
    std::shared_ptr<const CachedResponse> response;
    std::size_t size = 0;
  };
  void Remember(const std::string& key, std::shared_ptr<const CachedResponse> response, std::size_t size);
  void Forget(const std::string& key);

  std::string dir_;
  std::size_t memory_limit_;
  std::mutex mu_;
  std::unordered_map<std::string, Held> memory_;
  std::size_t memory_used_ = 0;
};

}  // namespace platform::cache

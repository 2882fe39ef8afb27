#include "platform/cache/disk_store.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/io.hpp"

namespace platform::cache {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The entry is written to a private temporary file beside its final name
// and renamed over it, so readers, other processes writing the same key and
// a crash part-way all see either the old file or the new one, never a mix.
void WriteReplacing(const std::string& path, std::string_view data) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return;
  bool ok = WriteAll(fd, data);
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

}  // namespace

DiskStore::DiskStore(std::string dir, std::size_t memory_limit)
    : dir_(std::move(dir)), memory_limit_(memory_limit) {}

std::string DiskStore::PathFor(const std::string& key) const { return dir_ + "/" + Sha256Hex(key); }

std::optional<CachedResponse> DiskStore::Get(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (auto it = memory_.find(key); it != memory_.end()) return *it->second.response;
  }
  auto file = io::Open(PathFor(key));
  if (!file) return std::nullopt;
  auto bytes = io::ReadAll(**file);
  (*file)->Close();
  if (!bytes) return std::nullopt;
  auto entry = DecodeEntry(*bytes);
  // Two keys with one hash are not expected, but a file must never answer
  // for a key it was not written for.
  if (!entry || entry->key != key) return std::nullopt;
  auto response = std::make_shared<const CachedResponse>(std::move(entry->response));
  std::lock_guard lock(mu_);
  Remember(key, response, bytes->size());
  return *response;
}

void DiskStore::Set(const std::string& key, const CachedResponse& response) {
  std::string bytes = EncodeEntry(Entry{key, response});
  WriteReplacing(PathFor(key), bytes);
  std::lock_guard lock(mu_);
  Remember(key, std::make_shared<const CachedResponse>(response), bytes.size());
}

void DiskStore::Delete(const std::string& key) {
  ::unlink(PathFor(key).c_str());
  std::lock_guard lock(mu_);
  Forget(key);
}

void DiskStore::Remember(const std::string& key, std::shared_ptr<const CachedResponse> response,
                         std::size_t size) {
  Forget(key);
  if (size > memory_limit_) return;
  // Which entries go is not worth bookkeeping: the disk still has them.
  while (memory_used_ + size > memory_limit_ && !memory_.empty()) {
    auto victim = memory_.begin();
    memory_used_ -= victim->second.size;
    memory_.erase(victim);
  }
  memory_.emplace(key, Held{std::move(response), size});
  memory_used_ += size;
}

void DiskStore::Forget(const std::string& key) {
  auto it = memory_.find(key);
  if (it == memory_.end()) return;
  memory_used_ -= it->second.size;
  memory_.erase(it);
}

}  // namespace platform::cache

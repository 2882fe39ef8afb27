#include "platform/cache/disk_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cache/private_directory.hpp"
#include "platform/interrupt.hpp"
#include "platform/io.hpp"

namespace platform::cache {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kNameLength = 64;  // hexadecimal SHA-256
constexpr std::size_t kTemporarySuffixLength = 6;

// "<name>.tmp-XXXXXX", X from [A-Za-z0-9], as left by every version of the
// store; the pattern is what lets the clean-up touch nothing but its own.
bool IsTemporaryName(std::string_view name) {
  if (name.size() != kNameLength + kTemporaryMark.size() + kTemporarySuffixLength) return false;
  for (char c : name.substr(0, kNameLength)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  if (name.substr(kNameLength, kTemporaryMark.size()) != kTemporaryMark) return false;
  for (char c : name.substr(kNameLength + kTemporaryMark.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// A new private file "<name>.tmp-XXXXXX" in the directory; -1 when none
// could be made.
int CreateTemporary(int dir_fd, const std::string& name, std::string& tmp) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTemporarySuffixLength];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    tmp = name;
    tmp += kTemporaryMark;
    for (unsigned char r : random) tmp += kChars[r % (sizeof kChars - 1)];
    int fd = ::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The entry is written to a private temporary file beside its final name
// and renamed over it, so readers, other processes writing the same key and
// a crash part-way all see either the old file or the new one, never a mix.
void WriteReplacing(int dir_fd, const std::string& name, std::string_view data) {
  InterruptsHeld held;
  std::string tmp;
  int fd = CreateTemporary(dir_fd, name, tmp);
  if (fd < 0) return;
  bool ok = io::WriteFull(fd, data) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str()) != 0) ::unlinkat(dir_fd, tmp.c_str(), 0);
}

// The bytes of the entry file `name`, when it is a regular file of a size
// an entry can have. Links are not followed and nothing else is opened for
// reading: a planted link to a device or a huge file, or a FIFO, would
// otherwise cost all memory or wait for ever.
std::optional<std::string> ReadEntryFile(int dir_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  int fd;
  do {
    fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  // The name may have been replaced since it was looked at; what counts is
  // the file now open.
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) <= DiskStore::kMaxEntryBytes) {
    std::string buf(static_cast<std::size_t>(st.st_size), '\0');
    // A file cut short while it was read fails its checksum later.
    buf.resize(io::ReadFull(fd, buf));
    bytes = std::move(buf);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

DiskStore::DiskStore(std::string dir, std::size_t memory_limit, Access access)
    : dir_(std::move(dir)), access_(access), memory_limit_(memory_limit) {
  int fd;
  do {
    fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // Held open, the directory checked here is the one used, whatever later
  // happens to its name.
  if (fd >= 0 && !CheckPrivateDirectory(fd, dir_)) {
    ::close(fd);
    fd = -1;
  }
  dir_fd_ = fd;
}

DiskStore::~DiskStore() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::string DiskStore::PathFor(const std::string& key) const { return dir_ + "/" + Sha256Hex(key); }

std::optional<CachedResponse> DiskStore::Get(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (auto it = memory_.find(key); it != memory_.end()) return *it->second.response;
  }
  if (dir_fd_ < 0) return std::nullopt;
  auto bytes = ReadEntryFile(dir_fd_, Sha256Hex(key));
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
  // A read-only store stands in for a run that would have created its
  // directory: what that run would read back later, this one keeps in memory.
  if (dir_fd_ < 0 && access_ == Access::read_write) return;
  std::string bytes = EncodeEntry(Entry{key, response});
  // An entry too large to be read back is not worth writing.
  if (bytes.size() > kMaxEntryBytes) {
    Delete(key);
    return;
  }
  if (access_ == Access::read_write) WriteReplacing(dir_fd_, Sha256Hex(key), bytes);
  std::lock_guard lock(mu_);
  Remember(key, std::make_shared<const CachedResponse>(response), bytes.size());
}

void DiskStore::Delete(const std::string& key) {
  if (dir_fd_ >= 0 && access_ == Access::read_write) ::unlinkat(dir_fd_, Sha256Hex(key).c_str(), 0);
  std::lock_guard lock(mu_);
  Forget(key);
}

std::size_t DiskStore::RemoveStaleTemporaries(std::chrono::system_clock::time_point now) {
  if (dir_fd_ < 0 || access_ == Access::read_only) return 0;
  int fd = ::dup(dir_fd_);
  if (fd < 0) return 0;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return 0;
  }
  // The listing shares its position with the store's descriptor; start
  // from the top whatever an earlier listing left.
  ::rewinddir(listing);
  const auto cutoff = std::chrono::system_clock::to_time_t(now - kStaleTemporaryAge);
  std::size_t removed = 0;
  while (const dirent* e = ::readdir(listing)) {
    if (!IsTemporaryName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime >= cutoff) continue;
    if (::unlinkat(dir_fd_, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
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

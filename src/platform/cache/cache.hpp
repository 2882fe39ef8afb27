#pragma once

#include <memory>
#include <string>

#include "platform/cache/disk_store.hpp"
#include "platform/cache/freshness.hpp"
#include "platform/clock.hpp"
#include "platform/http/http.hpp"

namespace platform::cache {

enum class Marking { off, on };

// The store key of a request: its URL for GET, "METHOD URL" otherwise.
std::string CacheKey(const http::Request& request);

// A private HTTP cache (RFC 9111) in front of a network transport. GET and
// HEAD requests without Range are answered from the store while fresh and
// revalidated when stale; other requests pass through and drop their entry.
// A GET answer is stored once the caller has read its body to the end. With
// Marking::on, responses from the store carry "X-From-Cache: 1"; all of them
// carry their current Age.
class CachingTransport final : public http::Transport {
 public:
  // `clock` is not owned and must outlive the transport.
  CachingTransport(std::shared_ptr<http::Transport> network, std::shared_ptr<DiskStore> store, Clock& clock,
                   Marking marking);
  Result<http::Response> RoundTrip(const http::Request& request) override;

 private:
  http::Response FromStore(const CachedResponse& stored, TimePoint now) const;

  std::shared_ptr<http::Transport> network_;
  std::shared_ptr<DiskStore> store_;
  Clock& clock_;
  Marking marking_;
};

}  // namespace platform::cache

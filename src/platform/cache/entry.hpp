#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http.hpp"

namespace platform::cache {

// A response as the cache keeps it.
struct CachedResponse {
  int status = 0;
  std::string reason;
  http::Headers headers;
  std::string body;
  // The request's fields named by the response's Vary header.
  http::Headers varied;
  // When the response arrived, for its age.
  std::chrono::sys_seconds received{};
};

// One store entry: the key it was stored under and the response.
struct Entry {
  std::string key;
  CachedResponse response;
};

// The bytes of an entry file: a magic and version line, the key, the
// response, and a SHA-256 checksum of everything before it.
std::string EncodeEntry(const Entry& entry);

// The entry in `bytes`; nullopt for anything short, corrupt or foreign,
// whatever the bytes are.
std::optional<Entry> DecodeEntry(std::string_view bytes);

// The lower-case hexadecimal SHA-256 of `data`.
std::string Sha256Hex(std::string_view data);

}  // namespace platform::cache

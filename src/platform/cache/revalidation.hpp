#pragma once

#include <optional>
#include <string_view>

#include "platform/http/http.hpp"

namespace platform::cache {

// The request's fields named by the response's Vary header, as they must be
// kept beside a stored response.
http::Headers VariedFields(const http::Headers& response, const http::Headers& request);

// Whether a stored response whose Vary header is in `stored` and whose
// request had the fields `varied` may answer a request with `request`
// headers. "Vary: *" never matches.
bool VaryMatches(const http::Headers& stored, const http::Headers& varied, const http::Headers& request);

// The request's headers with If-None-Match from the stored ETag and
// If-Modified-Since from the stored Last-Modified added, each unless the
// request carries it already.
http::Headers WithValidators(const http::Headers& request, const http::Headers& stored);

// What the cache hands back once the network has answered.
enum class Reply {
  answer,            // the network's answer
  stored_refreshed,  // the stored response, its headers updated from a 304
  stored_on_error,   // the stored response in place of a failure
  failure,           // the network's error; the entry goes
};

// Whether the request carries a condition of the caller's own that a 304 may
// answer (If-None-Match, If-Modified-Since).
bool HasOwnValidators(const http::Headers& request);

// Whether a 304 answer is about the stored response, so that it may refresh
// it (RFC 9111 4.3.4): a strong ETag in the answer must equal the stored
// one, a weak one must match it weakly; without an ETag, a Last-Modified
// must equal the stored one. An answer without either refreshes a stored
// response without validators, or any stored response when the request
// carried only the validators taken from it (`only_stored_validators`).
bool RefreshSelects(const http::Headers& stored, const http::Headers& not_modified,
                    bool only_stored_validators);

// `status` is the answer's status, nullopt when the network failed.
// `have_stored` says a stored response matched the request;
// `stale_if_error` says its stale-if-error allows it now.
Reply ChooseReply(std::string_view method, bool have_stored, std::optional<int> status, bool stale_if_error);

// The stored headers with the end-to-end fields of a 304 answer put in
// place of their stored values (RFC 9111 4.3.4). Fields that describe one
// connection or the proxy's authentication are not taken, nor
// Content-Length, which describes the 304's empty body rather than the
// stored one.
http::Headers RefreshedHeaders(const http::Headers& stored, const http::Headers& not_modified);

// The header fields of a response as the store keeps them: without the
// fields that describe one connection (Connection and every field it names,
// Keep-Alive, Proxy-Connection, TE, Transfer-Encoding, Trailer, Upgrade),
// those of the proxy's authentication, and the cache's own marker.
http::Headers StorableHeaders(const http::Headers& response);

// False when the request or the response says "no-store".
bool CanStore(const http::Headers& request, const http::Headers& response);

}  // namespace platform::cache

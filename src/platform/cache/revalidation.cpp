/*
 * Header logic around the store: which request fields a Vary response depends on, and matching
 * them later. It also adds validators to a request, judges and applies a 304, picks the reply once
 * the network answers, and strips hop fields before storing. VariedFields records what VaryMatches
 * later compares. Field names that go into sets are lower-cased first, while Vary names are passed
 * to the header lookups as written.
 */
#include "platform/cache/revalidation.hpp"

#include <set>
#include <string>
#include <vector>

#include "platform/cache/cache_control.hpp"
#include "platform/text/ascii.hpp"

namespace platform::cache {
namespace {

// The comma-separated names of every field called `name`, trimmed.
std::vector<std::string> ListValues(const http::Headers& headers, std::string_view name) {
  std::vector<std::string> out;
  for (const std::string& field : headers.Values(name)) {
    std::size_t start = 0;
    // The loop runs to i == size so the item after the last comma is flushed; empty items such as
    // those in "a,,b" are dropped.
    for (std::size_t i = 0; i <= field.size(); ++i) {
      if (i != field.size() && field[i] != ',') continue;
      std::string_view item = text::Trim(std::string_view(field).substr(start, i - start), text::kSpaceTab);
      if (!item.empty()) out.emplace_back(item);
      start = i + 1;
    }
  }
  return out;
}

// Several fields are joined with ", ", so one field "a, b" compares equal to two fields "a" and
// "b".
std::string Joined(const http::Headers& headers, std::string_view name) {
  std::string out;
  for (const std::string& v : headers.Values(name)) {
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

// Fields that are about one hop, not the response: a replayed copy would
// speak for a connection that no longer exists.
std::set<std::string> HopFields(const http::Headers& message) {
  // Every name here is lower case, so callers lower-case a message's names before looking them up.
  std::set<std::string> names = {"connection",
                                 "keep-alive",
                                 "proxy-connection",
                                 "te",
                                 "transfer-encoding",
                                 "trailer",
                                 "trailers",
                                 "upgrade",
                                 "proxy-authenticate",
                                 "proxy-authentication-info",
                                 "proxy-authorization",
                                 "x-from-cache"};
  // Names listed in Connection become hop fields too.
  for (const std::string& name : ListValues(message, "Connection")) names.insert(text::ToLowerASCII(name));
  return names;
}

// The opaque part of an entity tag, and whether it is weak.
std::pair<std::string_view, bool> SplitTag(std::string_view tag) {
  // Only an exact "W/" prefix marks a weak tag; quotes stay in the opaque part and take part in
  // comparisons.
  if (tag.starts_with("W/")) return {tag.substr(2), true};
  return {tag, false};
}

}  // namespace

http::Headers VariedFields(const http::Headers& response, const http::Headers& request) {
  http::Headers varied;
  for (const std::string& name : ListValues(response, "Vary")) {
    // "*" is not recorded, nor a field the request lacks, and a name repeated in Vary is recorded
    // once.
    if (name != "*" && request.Has(name) && !varied.Has(name)) varied.Add(name, Joined(request, name));
  }
  return varied;
}

bool VaryMatches(const http::Headers& stored, const http::Headers& varied, const http::Headers& request) {
  for (const std::string& name : ListValues(stored, "Vary")) {
    if (name == "*") return false;
    // An absent field joins to an empty string, so a field missing from both the stored and the
    // new request matches.
    if (Joined(request, name) != Joined(varied, name)) return false;
  }
  return true;
}

http::Headers WithValidators(const http::Headers& request, const http::Headers& stored) {
  http::Headers out = request;
  // A condition the caller set itself is left untouched.
  if (stored.Has("ETag") && !request.Has("If-None-Match")) out.Set("If-None-Match", stored.Get("ETag"));
  if (stored.Has("Last-Modified") && !request.Has("If-Modified-Since")) {
    out.Set("If-Modified-Since", stored.Get("Last-Modified"));
  }
  return out;
}

bool HasOwnValidators(const http::Headers& request) {
  return request.Has("If-None-Match") || request.Has("If-Modified-Since");
}

bool RefreshSelects(const http::Headers& stored, const http::Headers& not_modified,
                    bool only_stored_validators) {
  if (not_modified.Has("ETag")) {
    if (!stored.Has("ETag")) return false;
    std::string answer_tag = not_modified.Get("ETag");
    std::string stored_tag = stored.Get("ETag");
    auto [answer_opaque, answer_weak] = SplitTag(answer_tag);
    auto [stored_opaque, stored_weak] = SplitTag(stored_tag);
    // A strong answer tag needs a strong stored tag with the same opaque part, while a weak one
    // matches either. So stored W/"x" against answer "x" is false, and answer W/"x" against stored
    // "x" is true.
    if (!answer_weak) return !stored_weak && answer_opaque == stored_opaque;
    return answer_opaque == stored_opaque;
  }
  if (not_modified.Has("Last-Modified")) {
    // Last-Modified values are compared as exact strings, not as dates.
    return stored.Has("Last-Modified") && stored.Get("Last-Modified") == not_modified.Get("Last-Modified");
  }
  // The answer carries neither validator.
  return only_stored_validators || (!stored.Has("ETag") && !stored.Has("Last-Modified"));
}

Reply ChooseReply(std::string_view method, bool have_stored, std::optional<int> status, bool stale_if_error) {
  bool get = method == "GET";
  // A 304 refreshes only for GET or HEAD with a stored response; otherwise it is returned as an
  // answer.
  if (have_stored && status == 304 && (get || method == "HEAD")) return Reply::stored_refreshed;
  // A 5xx counts as failure only for GET, so a HEAD answered 503 is handed back as it is. A
  // network failure counts for every method.
  bool failed = !status || (get && *status >= 500);
  if (have_stored && failed && stale_if_error) return Reply::stored_on_error;
  if (!status) return Reply::failure;
  return Reply::answer;
}

http::Headers RefreshedHeaders(const http::Headers& stored, const http::Headers& not_modified) {
  std::set<std::string> kept = HopFields(not_modified);
  // The 304's Content-Length describes its own empty body, so the stored one is kept.
  kept.insert("content-length");

  http::Headers out = stored;
  std::set<std::string> replaced;
  for (const auto& [name, value] : not_modified.Entries()) {
    std::string key = text::ToLowerASCII(name);
    if (kept.contains(key)) continue;
    // The first field of a name removes the stored values of that name and later ones are added,
    // so a field with several values is replaced as a whole.
    if (replaced.insert(key).second) out.Del(name);
    out.Add(name, value);
  }
  return out;
}

http::Headers StorableHeaders(const http::Headers& response) {
  std::set<std::string> dropped = HopFields(response);
  http::Headers out;
  for (const auto& [name, value] : response.Entries()) {
    if (!dropped.contains(text::ToLowerASCII(name))) out.Add(name, value);
  }
  return out;
}

bool CanStore(const http::Headers& request, const http::Headers& response) {
  // Only the presence of no-store matters, not its value.
  return !ParseCacheControl(request).contains("no-store") &&
         !ParseCacheControl(response).contains("no-store");
}

}  // namespace platform::cache

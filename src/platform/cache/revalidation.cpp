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
    for (std::size_t i = 0; i <= field.size(); ++i) {
      if (i != field.size() && field[i] != ',') continue;
      std::string_view item = text::Trim(std::string_view(field).substr(start, i - start), text::kSpaceTab);
      if (!item.empty()) out.emplace_back(item);
      start = i + 1;
    }
  }
  return out;
}

std::string Joined(const http::Headers& headers, std::string_view name) {
  std::string out;
  for (const std::string& v : headers.Values(name)) {
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

}  // namespace

http::Headers VariedFields(const http::Headers& response, const http::Headers& request) {
  http::Headers varied;
  for (const std::string& name : ListValues(response, "Vary")) {
    if (name != "*" && request.Has(name) && !varied.Has(name)) varied.Add(name, Joined(request, name));
  }
  return varied;
}

bool VaryMatches(const http::Headers& stored, const http::Headers& varied, const http::Headers& request) {
  for (const std::string& name : ListValues(stored, "Vary")) {
    if (name == "*") return false;
    if (Joined(request, name) != Joined(varied, name)) return false;
  }
  return true;
}

http::Headers WithValidators(const http::Headers& request, const http::Headers& stored) {
  http::Headers out = request;
  if (stored.Has("ETag") && !request.Has("If-None-Match")) out.Set("If-None-Match", stored.Get("ETag"));
  if (stored.Has("Last-Modified") && !request.Has("If-Modified-Since")) {
    out.Set("If-Modified-Since", stored.Get("Last-Modified"));
  }
  return out;
}

Reply ChooseReply(std::string_view method, bool have_stored, std::optional<int> status, bool stale_if_error) {
  bool get = method == "GET";
  if (have_stored && status == 304 && (get || method == "HEAD")) return Reply::stored_refreshed;
  bool failed = !status || (get && *status >= 500);
  if (have_stored && failed && stale_if_error) return Reply::stored_on_error;
  if (!status) return Reply::failure;
  return Reply::answer;
}

http::Headers RefreshedHeaders(const http::Headers& stored, const http::Headers& not_modified) {
  std::set<std::string> kept = {"connection", "keep-alive",     "proxy-authenticate", "proxy-authorization",
                                "te",         "trailer",        "trailers",           "transfer-encoding",
                                "upgrade",    "content-length", "x-from-cache"};
  for (const std::string& name : ListValues(not_modified, "Connection"))
    kept.insert(text::ToLowerASCII(name));

  http::Headers out = stored;
  std::set<std::string> replaced;
  for (const auto& [name, value] : not_modified.Entries()) {
    std::string key = text::ToLowerASCII(name);
    if (kept.contains(key)) continue;
    if (replaced.insert(key).second) out.Del(name);
    out.Add(name, value);
  }
  return out;
}

bool CanStore(const http::Headers& request, const http::Headers& response) {
  return !ParseCacheControl(request).contains("no-store") &&
         !ParseCacheControl(response).contains("no-store");
}

}  // namespace platform::cache

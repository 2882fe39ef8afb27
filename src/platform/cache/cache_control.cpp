/*
 * Splits every Cache-Control field into lower-case directive names with unquoted arguments, and
 * reads an argument as seconds. ParseCacheControl cuts each field at commas outside quotes and
 * passes each piece to AddDirective; DirectiveSeconds looks a name up and passes its argument to
 * ParseDeltaSeconds.
 */
#include "platform/cache/cache_control.hpp"

#include <charconv>
#include <cstdint>

#include "platform/text/ascii.hpp"

namespace platform::cache {
namespace {

std::string_view TrimSpaceTab(std::string_view s) { return text::Trim(s, text::kSpaceTab); }

void AddDirective(CacheControl& cc, std::string_view item) {
  item = TrimSpaceTab(item);
  if (item.empty()) return;
  std::size_t eq = item.find('=');
  std::string name = text::ToLowerASCII(TrimSpaceTab(item.substr(0, eq)));
  std::string_view value =
      eq == std::string_view::npos ? std::string_view{} : TrimSpaceTab(item.substr(eq + 1));
  // A lone '"' is too short to count as quoted and stays as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  cc.emplace(std::move(name), std::string(value));
}

}  // namespace

CacheControl ParseCacheControl(const http::Headers& headers) {
  CacheControl cc;
  for (const std::string& field : headers.Values("Cache-Control")) {
    // Commas inside a quoted argument (no-cache="a, b") do not split.
    bool quoted = false;
    std::size_t start = 0;
    // Running one step past the end flushes the last piece; "a,,b" yields an empty piece that
    // AddDirective drops.
    for (std::size_t i = 0; i <= field.size(); ++i) {
      if (i == field.size() || (field[i] == ',' && !quoted)) {
        AddDirective(cc, std::string_view(field).substr(start, i - start));
        start = i + 1;
      } else if (field[i] == '"') {
        quoted = !quoted;
      }
    }
  }
  return cc;
}

std::optional<std::chrono::seconds> DirectiveSeconds(const CacheControl& cc, std::string_view name) {
  auto it = cc.find(name);
  if (it == cc.end()) return std::nullopt;
  return ParseDeltaSeconds(it->second);
}

std::optional<std::chrono::seconds> ParseDeltaSeconds(std::string_view v) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Rejects "", "-5" and "60s"; a sign or trailing text is never a delta.
  if (v.empty() || v.front() == '-' || end != v.data() + v.size()) return std::nullopt;
  // RFC 7234 1.2.1: a delta too large to represent counts as 2^31 seconds,
  // which also keeps the time arithmetic on it from overflowing.
  constexpr std::int64_t kLargest = 2147483648;
  // "9999999999" becomes 2147483648 seconds.
  if (ec == std::errc::result_out_of_range || n > kLargest) return std::chrono::seconds(kLargest);
  if (ec != std::errc()) return std::nullopt;
  return std::chrono::seconds(n);
}

}  // namespace platform::cache

#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http.hpp"

namespace platform::cache {

// The directives of every "Cache-Control" field of a message: lower-case
// name to argument ("" when it has none, quotes removed). The first of
// repeated directives wins.
using CacheControl = std::map<std::string, std::string, std::less<>>;

CacheControl ParseCacheControl(const http::Headers& headers);

// A directive's argument as whole seconds ("max-age=60"); nullopt when the
// directive is absent or its argument is not a plain decimal number.
std::optional<std::chrono::seconds> DirectiveSeconds(const CacheControl& cc, std::string_view name);

// A plain decimal number of seconds (max-age, Age); values past 2^31 count
// as 2^31. nullopt for anything else.
std::optional<std::chrono::seconds> ParseDeltaSeconds(std::string_view text);

}  // namespace platform::cache

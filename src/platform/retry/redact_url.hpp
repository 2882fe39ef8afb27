#pragma once

#include <string>
#include <string_view>

namespace platform::http {

// The URL with the password of its user information replaced by "xxxxx"
// ("https://user:xxxxx@host/path"), so it can appear in logs and error texts.
// A URL without a password comes back unchanged.
std::string RedactURL(std::string_view url);

}  // namespace platform::http

#pragma once

#include <string>
#include <string_view>

namespace publisher::web {

// True when `address` begins with a scheme and ":" ("https:", "mailto:"),
// as an absolute address does; found without parsing the rest.
bool HasScheme(std::string_view address);

// True for an absolute http or https address with a host.
bool IsAbsoluteWebAddress(const std::string& address);

// `reference` resolved against `base` when it is relative or
// protocol-relative ("/a.png", "//img.example/a.jpg", "a.jpg") and `base` is
// an absolute web address; otherwise `reference` unchanged, as it is when
// either does not parse.
std::string ResolveAddress(const std::string& reference, const std::string& base);

}  // namespace publisher::web

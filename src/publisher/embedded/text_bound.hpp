#pragma once

#include <cstdint>

namespace publisher::embedded {

// The longest text any reader of tags or sidecars takes, in bytes. A longer
// one is no title, name or description a person wrote: it is passed over
// (never read whole), so that a file holding one of hundreds of megabytes
// costs nothing. The longest descriptions the video sites allow are a few
// thousand characters.
inline constexpr std::int64_t kMaxTagText = 64 * 1024;

}  // namespace publisher::embedded

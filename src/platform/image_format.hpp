#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The picture formats that media centres show as artwork.
enum class ImageFormat { none, jpeg, png, webp, gif };

// How many first bytes ImageFormatOf needs to tell them all apart.
inline constexpr std::size_t kImageSignatureBytes = 12;

// The format whose signature `head` (a file's or body's first bytes) starts
// with; none for anything else (an HTML page, a truncated header, an empty
// body).
ImageFormat ImageFormatOf(std::string_view head);

// The file extension for a format, with its dot (".jpg", ".png", ".webp",
// ".gif"); "" for none.
std::string_view ImageExtension(ImageFormat format);

}  // namespace platform

#include "platform/image_format.hpp"

namespace platform {

ImageFormat ImageFormatOf(std::string_view head) {
  using namespace std::string_view_literals;
  // JPEG: a start-of-image marker followed by the next marker's 0xFF.
  if (head.starts_with("\xFF\xD8\xFF"sv)) return ImageFormat::jpeg;
  if (head.starts_with("\x89PNG\r\n\x1A\n"sv)) return ImageFormat::png;
  if (head.starts_with("GIF87a"sv) || head.starts_with("GIF89a"sv)) return ImageFormat::gif;
  // A RIFF container is WebP only by its form type; the size between says
  // nothing of the format.
  if (head.size() >= 12 && head.starts_with("RIFF"sv) && head.substr(8, 4) == "WEBP"sv)
    return ImageFormat::webp;
  return ImageFormat::none;
}

std::string_view ImageExtension(ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg:
      return ".jpg";
    case ImageFormat::png:
      return ".png";
    case ImageFormat::webp:
      return ".webp";
    case ImageFormat::gif:
      return ".gif";
    case ImageFormat::none:
      break;
  }
  return "";
}

}  // namespace platform

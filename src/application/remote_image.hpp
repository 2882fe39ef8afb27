#pragma once

#include <optional>
#include <string>

#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/http/http.hpp"
#include "platform/image_format.hpp"

namespace application {

// Whether placing an image changes the disk or only says what it would do.
enum class ArtWrites { real, none };

// An image fetched into a temporary file beside where it is going, not yet
// named: the extension its format gives is added when it is placed.
struct FetchedImage {
  platform::ImageFormat format = platform::ImageFormat::none;
  // None when fetched with ArtWrites::none: the image was read and dropped.
  std::optional<platform::fs::TemporaryFile> file;
};

// Fetches the image at `url` through `client` (asking that no cache keep
// it: it is kept beside the video) into a new temporary file beside
// `destination`. The body is streamed, never held whole, and read at most
// to kMaxImageBytes and one byte past. No file is made unless the body starts
// with an image's signature. With ArtWrites::none no file is made at all:
// the folder is only checked as the temporary file's would be, and the body
// is read to its end and dropped. Fails with the client's error, "status
// <code> / <text>" for an answer other than 200, "not a JPEG, PNG, WebP or
// GIF image", "larger than 20 MiB", or a read or write error.
platform::Result<FetchedImage> FetchImage(const platform::Context& ctx, platform::http::Client& client,
                                          const std::string& url, const std::string& destination,
                                          ArtWrites writes);

// Gives the fetched `image` the name `path` while that name is free; one
// fetched with ArtWrites::none is only checked as that would be. Errors read
// as TemporaryFile::Commit's.
platform::Status PlaceFetched(FetchedImage& image, const std::string& path);

}  // namespace application

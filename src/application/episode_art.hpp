#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/remote_image.hpp"
#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/image_format.hpp"
#include "platform/log.hpp"

namespace application {

// The largest image placed beside a video; artwork is far smaller, and a
// larger body is no thumbnail.
inline constexpr std::uint64_t kMaxImageBytes = 20 << 20;

// What giving a video its artwork does to the world, passed in so that the
// choices can be run against scripted answers.
struct ArtEffects {
  // True when `path` names any directory entry, a link to nothing included.
  std::function<bool(const std::string& path)> exists;
  // Places the image file at `source` as `thumb_stem` followed by the
  // extension of its format (hard link, else copy), never replacing any
  // entry; with ArtWrites::none only checks it, and that the file could be
  // made. Gives the path (to be) written.
  std::function<platform::Result<std::string>(const std::string& source, const std::string& thumb_stem,
                                              ArtWrites writes)>
      place_file;
  // The picture embedded in the media file at `path`, as stored (at most
  // kMaxImageBytes); nothing when it has none.
  std::function<platform::Result<std::optional<std::string>>(const std::string& path)> embedded_cover;
  // Creates `thumb_stem` followed by the extension of the format of
  // `bytes`, never replacing any entry; with ArtWrites::none only checks
  // them, and that the file could be made. Gives the path (to be) written.
  std::function<platform::Result<std::string>(std::string_view bytes, const std::string& thumb_stem,
                                              ArtWrites writes)>
      place_bytes;
  // Fetches the image at `url` into a temporary file beside `thumb_stem`;
  // with ArtWrites::none only reads it (FetchImage).
  std::function<platform::Result<FetchedImage>(const platform::Context& ctx, const std::string& url,
                                               const std::string& thumb_stem, ArtWrites writes)>
      fetch;
  // The first <thumb> of the episode document at `path` that is kept; ""
  // when it names none or cannot be read.
  std::function<std::string(const std::string& path)> kept_thumb;
  // The address of the <showtitle> of the kept episode document at `path`;
  // "" when it names none or cannot be read.
  std::function<std::string(const std::string& path)> kept_show;
};

// A remote image fetched ahead of its argument's turn (on a helper thread),
// with the lines the fetching printed, to be shown where one argument after
// another would have printed them.
struct Prefetched {
  platform::Result<FetchedImage> image;
  std::vector<platform::CapturedLine> lines;
};

// lstat(2), the embedded cover reader, the image checks and no-replace
// writes of platform/fs, and FetchImage through the process-wide client.
ArtEffects SystemArtEffects();

// "<media path without its extension>-thumb": the thumbnail's name before
// its extension, as Kodi and Jellyfin look for it.
std::string ThumbStem(const std::string& media_path);

// The names that count as the video's thumbnail already being there: the
// stem with each extension an image may have (a hand-picked PNG keeps a JPEG
// from being added beside it).
std::vector<std::string> ThumbNames(const std::string& thumb_stem);

// The images a download tool leaves beside the video, in the order they are
// preferred: the same name with ".jpg", ".jpeg", ".png", ".webp".
std::vector<std::string> DownloadedImageNames(const std::string& media_path);

// The format of an image from its first bytes and its size; an error reads
// "not a JPEG, PNG, WebP or GIF image" or "larger than 20 MiB".
platform::Result<platform::ImageFormat> CheckImage(std::string_view head, std::uint64_t size);

// Where a video's thumbnail comes from, worked out before any is read.
struct ArtPlan {
  // The thumbnail already there ("" when none): nothing is written.
  std::string existing;
  // The downloaded image beside the video ("" when none).
  std::string downloaded;

  bool operator==(const ArtPlan&) const = default;
};

ArtPlan PlanEpisodeArt(const std::string& media_path, const std::function<bool(const std::string&)>& exists);

// The address a record's thumbnail may be fetched from: `thumb` when it is
// an http or https address, else "".
std::string RemoteThumb(const std::string& thumb);

// The address to fetch for a media file whose document `document` is kept
// ("" when it names none): read from that document only when nothing beside
// the video has a picture (the cover inside it is WriteEpisodeArt's to
// find); nothing otherwise, the document then not being read.
std::optional<std::string> KeptThumb(const std::string& media_path, const std::string& document,
                                     const ArtEffects& effects);

// True when WriteEpisodeArt would fetch `remote` for the media file: no
// thumbnail is there, no image beside it and no cover inside it. Reads
// only; safe on a helper thread.
bool WouldFetch(const std::string& media_path, const std::string& remote, const ArtEffects& effects);

// Gives the media file at `media_path` its thumbnail beside it unless one is
// there, from the first of: the downloaded image beside it, the cover
// embedded in it, the image at `remote` ("" for none; `prefetched` when it
// was fetched ahead). Lines: "[art] wrote: <path>" or "[art] already
// exists: <path>" on `info`; a source that is not a whole image, or a failed
// fetch, is one "[error] art: <media path>: <reason>" line on `error`.
void WriteEpisodeArt(const platform::Context& ctx, const std::string& media_path, const std::string& remote,
                     ArtWrites writes, platform::Logger& info, platform::Logger& error,
                     const ArtEffects& effects, std::optional<Prefetched> prefetched = std::nullopt);

}  // namespace application

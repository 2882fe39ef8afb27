/*
 * Gives a video its thumbnail beside it, picking a source and placing it without replacing any
 * entry. PlanEpisodeArt finds a thumbnail already there, else an image a download tool left.
 * WriteEpisodeArt then places that image, else the media file's embedded cover, else a remote
 * address fetched now or replayed from a prefetch. All disk and network work goes through
 * ArtEffects, and SystemArtEffects fills it from the helpers here. KeptThumb and WouldFetch run
 * the same plan read-only to decide what may be fetched ahead.
 */
#include "application/episode_art.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "application/show_document.hpp"
#include "application/show_numbering.hpp"
#include "application/write_command.hpp"
#include "platform/fs.hpp"
#include "platform/http/url.hpp"
#include "platform/io.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"
#include "publisher/embedded/cover.hpp"

namespace application {
namespace {

// Paths are quoted with passwords redacted, while addresses go through RedactURL.
std::string Q(const std::string& s) { return platform::text::Quote(platform::text::RedactPasswords(s)); }
std::string QURL(const std::string& url) { return platform::text::Quote(platform::http::RedactURL(url)); }

// An open file descriptor, closed when it goes.
struct Descriptor {
  // -1 marks no descriptor, so a failed open closes nothing.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// `target` when a new file could be made there, as a placing that writes
// would make it; else the error it would meet.
platform::Result<std::string> Checked(const std::string& target) {
  // With ArtWrites::none, CheckCreate gives the error a real create would meet, so the dry line
  // matches the real one.
  if (auto r = platform::fs::CheckCreate(target); !r) return std::unexpected(r.error());
  return target;
}

platform::Result<std::string> PlaceFile(const std::string& source, const std::string& thumb_stem,
                                        ArtWrites writes) {
  // Not blocking: a pipe at the image's name must not hold the run up.
  Descriptor in{::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) return platform::Fail(Q(source) + ": " + platform::io::ErrnoText(errno));
  // fstat on the open descriptor, not the path, so the type and size checked belong to the very
  // file later linked or copied.
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return platform::Fail(Q(source) + ": " + platform::io::ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return platform::Fail(Q(source) + ": not a regular file");
  std::array<char, platform::kImageSignatureBytes> head{};
  ssize_t n;
  do {
    // Reads only the signature bytes at offset 0, retrying on EINTR; a shorter file gives a
    // shorter head for CheckImage to judge.
    n = ::pread(in.fd, head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return platform::Fail(Q(source) + ": " + platform::io::ErrnoText(errno));
  auto format = CheckImage(std::string_view(head.data(), static_cast<std::size_t>(n)),
                           static_cast<std::uint64_t>(st.st_size));
  if (!format) return platform::Fail(Q(source) + ": " + format.error().message);
  // The extension follows the detected format, not the source name: a PNG stored as "v.jpg"
  // becomes "<stem>.png".
  std::string target = thumb_stem + std::string(platform::ImageExtension(*format));
  if (writes == ArtWrites::none) return Checked(target);
  // Links or copies from the descriptor already checked, bounded by kMaxImageBytes.
  if (auto r = platform::fs::CreateLinkOrCopy(in.fd, target, kMaxImageBytes); !r) {
    return std::unexpected(r.error());
  }
  return target;
}

platform::Result<std::string> PlaceBytes(std::string_view bytes, const std::string& thumb_stem,
                                         ArtWrites writes) {
  // Bytes in memory are their own head, and their length is the size checked.
  auto format = CheckImage(bytes, bytes.size());
  if (!format) return std::unexpected(format.error());
  std::string target = thumb_stem + std::string(platform::ImageExtension(*format));
  if (writes == ArtWrites::none) return Checked(target);
  if (auto r = platform::fs::CreateFileAtomic(target, bytes); !r) return std::unexpected(r.error());
  return target;
}

// The kept episode document at `path`, read as numbering reads it back (one
// past kMaxShownDocument is passed over); nothing when it cannot be. The
// reading prints nothing here: a document that cannot be read just names no
// address.
std::optional<ReadEpisode> KeptDocument(const std::string& path) {
  platform::DiscardLogger quiet;
  auto bytes = ReadSmallDocument(path, quiet);
  if (!bytes) return std::nullopt;
  return ParseEpisodeDocument(*bytes);
}

std::string ThumbOfDocument(const std::string& path) {
  auto read = KeptDocument(path);
  // A document that cannot be read gives "", the same as one naming no thumbnail.
  return read ? std::move(read->thumb) : std::string();
}

std::string ShowOfDocument(const std::string& path) {
  auto read = KeptDocument(path);
  return read ? std::move(read->show.show_href) : std::string();
}

}  // namespace

ArtEffects SystemArtEffects() {
  ArtEffects effects;
  effects.exists = platform::fs::EntryExists;
  effects.place_file = PlaceFile;
  effects.embedded_cover = [](const std::string& path) {
    return publisher::embedded::CoverWithPath(path, kMaxImageBytes);
  };
  effects.place_bytes = PlaceBytes;
  effects.kept_thumb = ThumbOfDocument;
  effects.kept_show = ShowOfDocument;
  effects.fetch = [](const platform::Context& ctx, const std::string& url, const std::string& thumb_stem,
                     ArtWrites writes) {
    std::shared_ptr<platform::http::Client> client = platform::http::DefaultClient();
    // Without a process-wide client, the fetch fails with "missing response".
    if (!client) return platform::Result<FetchedImage>(platform::Fail("missing response"));
    return FetchImage(ctx, *client, url, thumb_stem, writes);
  };
  return effects;
}

// ThumbStem("/v/a.mkv") is "/v/a-thumb".
std::string ThumbStem(const std::string& media_path) { return WithoutExtension(media_path) + "-thumb"; }

std::vector<std::string> ThumbNames(const std::string& thumb_stem) {
  std::vector<std::string> names;
  for (const char* ext : {".jpg", ".jpeg", ".png", ".webp", ".gif", ".tbn"})
    names.push_back(thumb_stem + ext);
  return names;
}

std::vector<std::string> DownloadedImageNames(const std::string& media_path) {
  std::string stem = WithoutExtension(media_path);
  std::vector<std::string> names;
  for (const char* ext : {".jpg", ".jpeg", ".png", ".webp"}) names.push_back(stem + ext);
  return names;
}

platform::Result<platform::ImageFormat> CheckImage(std::string_view head, std::uint64_t size) {
  // Size is checked before format, so a file over 20 << 20 = 20,971,520 bytes reads "larger than
  // 20 MiB" whatever its bytes.
  if (size > kMaxImageBytes) return platform::Fail("larger than 20 MiB");
  platform::ImageFormat format = platform::ImageFormatOf(head);
  if (format == platform::ImageFormat::none) return platform::Fail("not a JPEG, PNG, WebP or GIF image");
  return format;
}

ArtPlan PlanEpisodeArt(const std::string& media_path, const std::function<bool(const std::string&)>& exists) {
  ArtPlan plan;
  // Any thumbnail ends the plan with downloaded left empty; for "v.mkv", a "v-thumb.png" makes
  // existing that name even when "v.jpg" is there too.
  for (const auto& name : ThumbNames(ThumbStem(media_path))) {
    if (exists(name)) {
      plan.existing = name;
      return plan;
    }
  }
  // Only the first in preference order is kept: with "v.png" and "v.webp" present, downloaded is
  // "v.png".
  for (const auto& name : DownloadedImageNames(media_path)) {
    if (exists(name)) {
      plan.downloaded = name;
      break;
    }
  }
  return plan;
}

std::string RemoteThumb(const std::string& thumb) { return IsWebAddress(thumb) ? thumb : std::string(); }

std::optional<std::string> KeptThumb(const std::string& media_path, const std::string& document,
                                     const ArtEffects& effects) {
  ArtPlan plan = PlanEpisodeArt(media_path, effects.exists);
  // The document is read only when neither a thumbnail nor a downloaded image is present.
  if (!plan.existing.empty() || !plan.downloaded.empty()) return std::nullopt;
  return RemoteThumb(effects.kept_thumb(document));
}

bool WouldFetch(const std::string& media_path, const std::string& remote, const ArtEffects& effects) {
  if (remote.empty()) return false;
  ArtPlan plan = PlanEpisodeArt(media_path, effects.exists);
  if (!plan.existing.empty() || !plan.downloaded.empty()) return false;
  // A cover that cannot be read is the main thread's to report; the
  // address is then not fetched there either.
  auto cover = effects.embedded_cover(media_path);
  // A present cover would be placed instead, so only a successful read that finds no cover leads
  // to a fetch.
  return cover && !*cover;
}

void WriteEpisodeArt(const platform::Context& ctx, const std::string& media_path, const std::string& remote,
                     ArtWrites writes, platform::Logger& info, platform::Logger& error,
                     const ArtEffects& effects, std::optional<Prefetched> prefetched) {
  ArtPlan plan = PlanEpisodeArt(media_path, effects.exists);
  if (!plan.existing.empty()) {
    if (info.Enabled()) info.Print("[art] already exists: " + Q(plan.existing));
    return;
  }
  // Each failure prints one error line naming the media file, with passwords redacted from the
  // reason.
  auto failed = [&](const std::string& reason) {
    error.Print("[error] art: " + Q(media_path) + ": " + platform::text::RedactPasswords(reason));
  };
  std::string thumb_stem = ThumbStem(media_path);
  platform::Result<std::string> placed;
  if (!plan.downloaded.empty()) {
    placed = effects.place_file(plan.downloaded, thumb_stem, writes);
    if (!placed) return failed(placed.error().message);
  } else if (auto cover = effects.embedded_cover(media_path); !cover || *cover) {
    if (!cover) return failed(cover.error().message);
    placed = effects.place_bytes(**cover, thumb_stem, writes);
    if (!placed) return failed("embedded cover: " + placed.error().message);
  } else if (!remote.empty()) {
    // Fetched only now that no local source has it.
    platform::Result<FetchedImage> fetched = platform::Fail("");
    // A prefetched result replays the helper's captured lines first, so the output reads as if the
    // fetch had happened here.
    if (prefetched) {
      platform::Replay(prefetched->lines);
      fetched = std::move(prefetched->image);
    } else {
      fetched = effects.fetch(ctx, remote, thumb_stem, writes);
    }
    // A fetch cut off by an interrupt is no fault of the address.
    if (!fetched && ctx.Done()) return;
    if (!fetched) return failed(QURL(remote) + ": " + fetched.error().message);
    // The final name follows the fetched format, and PlaceFetched commits the fetched image to it.
    std::string target = thumb_stem + std::string(platform::ImageExtension(fetched->format));
    if (auto committed = PlaceFetched(*fetched, target); !committed) return failed(committed.error().message);
    placed = target;
  } else {
    // No local source and no address: nothing is written and nothing is printed.
    return;
  }
  // For a local source under ArtWrites::none, placed is the checked target, so this line names the
  // file a real run would write.
  if (info.Enabled()) info.Print("[art] wrote: " + Q(*placed));
}

}  // namespace application

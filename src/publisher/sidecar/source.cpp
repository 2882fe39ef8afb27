#include "publisher/sidecar/source.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "platform/io.hpp"
#include "platform/text/quote.hpp"
#include "publisher/embedded/matroska_reader.hpp"
#include "publisher/sidecar/info_json.hpp"
#include "publisher/sidecar/mapping.hpp"

namespace publisher::sidecar {

std::string SidecarPath(std::string_view media_path) {
  std::size_t slash = media_path.rfind('/');
  std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = media_path.rfind('.');
  std::string_view stem =
      dot != std::string_view::npos && dot > name ? media_path.substr(0, dot) : media_path;
  return std::string(stem) + ".info.json";
}

namespace {

// The `size` bytes of an open file from where it stands; fewer when it
// ends first (it shrank since its size was asked).
std::string ReadBytes(int fd, std::int64_t size) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size) + kInfoPadding);
  bytes.resize(static_cast<std::size_t>(size));
  bytes.resize(platform::io::ReadFull(fd, bytes));
  return bytes;
}

constexpr std::string_view kAttachmentName = "info.json";

// The JSON a Matroska file carries as an attachment named "info.json";
// nothing for a file of another kind or without one.
platform::Result<std::optional<Info>> AttachedInfo(const std::string& media_path, std::string& where) {
  auto file = platform::io::OpenInput(media_path);
  if (!file) return std::unexpected(file.error());
  std::array<char, 512> head{};
  std::size_t got = platform::io::ReadFull((*file)->fd(), head);
  if (!publisher::embedded::IsMatroska({head.data(), got})) return std::nullopt;
  auto found = publisher::embedded::FindMatroskaAttachment(**file, kAttachmentName);
  // A damaged file has no attachment to offer; its tags say so already.
  if (!found || !*found) return std::nullopt;
  where = platform::text::Quote(media_path) + " attachment " +
          platform::text::Quote(std::string(kAttachmentName));
  if ((*found)->size > kMaxSidecarSize) return platform::Fail(where + ": larger than 32 MiB");
  if (auto at = (*file)->Seek((*found)->offset, platform::io::Whence::begin); !at) {
    return std::unexpected(at.error());
  }
  auto info = ReadInfo(ReadBytes((*file)->fd(), (*found)->size));
  if (!info) return platform::Fail(where + ": " + info.error().message);
  return *info;
}

}  // namespace

platform::Result<std::optional<nfo::EpisodeDetails>> EpisodeWithMediaPath(const platform::Context&,
                                                                          const std::string& media_path,
                                                                          platform::Logger& log) {
  std::string path = SidecarPath(media_path);
  auto failed = [&](const std::string& why) {
    return platform::Fail(platform::text::Quote(path) + ": " + why);
  };
  // Asked before opening: a FIFO or a device under that name is not
  // opened at all, and a missing file is no error.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return failed(platform::io::ErrnoText(errno));
    std::string where;
    auto attached = AttachedInfo(media_path, where);
    if (!attached) return std::unexpected(attached.error());
    if (!*attached) return std::nullopt;
    if (log.Enabled()) log.Print("[sidecar] " + where);
    return EpisodeWithInfo(**attached);
  }
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  if (st.st_size > kMaxSidecarSize) return failed("larger than 32 MiB");

  auto file = platform::io::Open(path);
  if (!file) return std::unexpected(file.error());
  // The name may have been pointed elsewhere since it was asked about.
  if (::fstat((*file)->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return failed("not a regular file");
  if (st.st_size > kMaxSidecarSize) return failed("larger than 32 MiB");

  // What the file holds now; one that grows while it is read is cut there.
  auto info = ReadInfo(ReadBytes((*file)->fd(), st.st_size));
  if (!info) return failed(info.error().message);
  if (log.Enabled()) log.Print("[sidecar] " + platform::text::Quote(path));
  return EpisodeWithInfo(*info);
}

}  // namespace publisher::sidecar

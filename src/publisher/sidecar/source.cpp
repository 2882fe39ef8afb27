#include "publisher/sidecar/source.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/io.hpp"
#include "platform/text/quote.hpp"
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
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return failed(platform::io::ErrnoText(errno));
  }
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  if (st.st_size > kMaxSidecarSize) return failed("larger than 32 MiB");

  auto file = platform::io::Open(path);
  if (!file) return std::unexpected(file.error());
  // The name may have been pointed elsewhere since it was asked about.
  if (::fstat((*file)->fd(), &st) != 0 || !S_ISREG(st.st_mode)) return failed("not a regular file");
  if (st.st_size > kMaxSidecarSize) return failed("larger than 32 MiB");

  auto info = ReadInfo(**file);
  if (!info) return failed(info.error().message);
  log.Print("[sidecar] " + platform::text::Quote(path));
  return EpisodeWithInfo(*info);
}

}  // namespace publisher::sidecar

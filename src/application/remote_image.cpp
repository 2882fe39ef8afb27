#include "application/remote_image.hpp"

#include <fmt/core.h>

#include <array>
#include <span>
#include <string_view>

#include "application/episode_art.hpp"

namespace application {
namespace {

// Closes the body on every way out: closing before its end aborts the
// transfer, so a refused body is not downloaded to the end.
struct BodyCloser {
  platform::io::ReadCloser& body;
  ~BodyCloser() { body.Close(); }
};

}  // namespace

platform::Result<FetchedImage> FetchImage(const platform::Context& ctx, platform::http::Client& client,
                                          const std::string& url, const std::string& destination,
                                          ArtWrites writes) {
  auto request = platform::http::NewRequest(ctx, "GET", url);
  if (!request) return std::unexpected(request.error());
  request->headers.Set("Cache-Control", "no-store");
  request->headers.Set("Accept", "image/webp,image/png,image/jpeg,image/gif;q=0.9,*/*;q=0.1");
  auto response = client.Do(*request);
  if (!response) return std::unexpected(response.error());
  if (!response->body) return platform::Fail("missing response");
  BodyCloser closer{*response->body};
  if (response->status != 200) {
    return platform::Fail(
        fmt::format("status {} / {}", response->status, platform::http::StatusText(response->status)));
  }

  // The first bytes decide, whatever the Content-Type claims.
  std::array<char, 64 * 1024> buf{};
  std::size_t head = 0;
  while (head < platform::kImageSignatureBytes) {
    auto n = response->body->Read(std::span<char>(buf).subspan(head));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    head += *n;
  }
  auto format = CheckImage(std::string_view(buf.data(), head), head);
  if (!format) return std::unexpected(format.error());

  // A dry run makes nothing anywhere, not even a temporary file: it only
  // needs to know that the real run could make one, and the image's size.
  std::optional<platform::fs::TemporaryFile> file;
  if (writes == ArtWrites::real) {
    auto made = platform::fs::TemporaryFile::Beside(destination);
    if (!made) return std::unexpected(made.error());
    file.emplace(std::move(*made));
  } else if (auto beside = platform::fs::TemporaryFile::CheckBeside(destination); !beside) {
    return std::unexpected(beside.error());
  }
  std::uint64_t total = head;
  std::size_t pending = head;
  for (;;) {
    if (total > kMaxImageBytes) return platform::Fail("larger than 20 MiB");
    if (pending > 0 && file) {
      if (auto w = file->Write(std::string_view(buf.data(), pending)); !w) return std::unexpected(w.error());
    }
    auto n = response->body->Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    pending = *n;
    total += *n;
  }
  // It may wait for its turn behind many others: no descriptor is held.
  if (file) {
    if (auto closed = file->Close(); !closed) return std::unexpected(closed.error());
  }
  return FetchedImage{*format, std::move(file)};
}

platform::Status PlaceFetched(FetchedImage& image, const std::string& path) {
  if (image.file) return image.file->Commit(path);
  return platform::fs::CheckCreate(path);
}

}  // namespace application

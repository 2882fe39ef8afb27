// The media tag reader and the embedded tags source over arbitrary bytes
// made to look like an MP4 file (an "ftyp" box type at offset 4), and over
// the raw bytes as well, so that the other containers' probes run too. The
// seeds include tags nested thousands deep (hence the large input limit in
// run.sh), so that mutations start from depth rather than having to grow it.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "nfo/document.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "publisher/embedded/source.hpp"
#include "xml_check.hpp"

namespace {

// A seekable stream over memory that behaves like a regular file: seeking
// past the end is allowed and reads there give nothing.
class MemoryStream final : public platform::io::ReadSeeker {
 public:
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}

  platform::Result<std::size_t> Read(std::span<char> buf) override {
    if (pos_ >= static_cast<std::int64_t>(data_.size())) return std::size_t{0};
    std::size_t n = std::min(buf.size(), data_.size() - static_cast<std::size_t>(pos_));
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += static_cast<std::int64_t>(n);
    return n;
  }

  platform::Result<std::int64_t> Seek(std::int64_t offset, platform::io::Whence whence) override {
    std::int64_t base = whence == platform::io::Whence::begin     ? 0
                        : whence == platform::io::Whence::current ? pos_
                                                                  : static_cast<std::int64_t>(data_.size());
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
      return platform::Fail("seek: Invalid argument");
    }
    pos_ = base + offset;
    return pos_;
  }

  platform::Result<std::int64_t> Size() override { return static_cast<std::int64_t>(data_.size()); }

 private:
  std::string data_;
  std::int64_t pos_ = 0;
};

void Check(std::string bytes) {
  MemoryStream stream(std::move(bytes));
  platform::DiscardLogger log;
  auto episode = publisher::embedded::EpisodeWithReader(platform::Context::Background(), stream, log);
  if (!episode) {
    fuzz::Check(!episode.error().message.empty(), "an error has a message");
    return;
  }
  auto doc = nfo::Document(*episode);
  fuzz::Check(doc.has_value(), "encoding never fails", doc ? "" : doc.error().message);
  fuzz::CheckDocument(*doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string mp4 = raw;
  if (mp4.size() < 8) mp4.resize(8, '\0');
  mp4.replace(4, 4, "ftyp");
  Check(std::move(mp4));
  Check(std::move(raw));
  return 0;
}

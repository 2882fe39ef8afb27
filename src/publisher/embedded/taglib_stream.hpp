#pragma once

#include <taglib/tiostream.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/tag_reader.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {

// TagLib prints debug messages about damaged files to standard error; the
// user sees our error lines instead. Call before TagLib reads anything.
void SilenceTagLib();

// The module's readers behind TagLibReaders (taglib_readers.hpp).
platform::Result<Tags> TagLibTags(WindowStream& stream, MediaFormat format);
platform::Result<std::optional<std::string>> TagLibCover(WindowStream& stream, MediaFormat format,
                                                         std::uint64_t max_bytes);

// TagLib reads through this instead of opening files by name, so that the
// caller's stream (and only it) is read, and read-only, through its window.
// TagLib has no error channel: the stream's first failure is kept and
// reported after TagLib returns, in place of whatever TagLib made of the
// short read.
class ReadOnlyStream final : public TagLib::IOStream {
 public:
  explicit ReadOnlyStream(WindowStream& in) : in_(in) {}

  TagLib::FileName name() const override { return ""; }

  TagLib::ByteVector readBlock(unsigned long length) override {
    std::int64_t size = in_.length();
    if (failed() || pos_ >= size) return {};
    // A damaged atom can claim gigabytes; never allocate past the end.
    auto want =
        static_cast<std::int64_t>(std::min<unsigned long>(length, static_cast<unsigned long>(size - pos_)));
    TagLib::ByteVector block(static_cast<unsigned int>(want), 0);
    std::int64_t got = in_.ReadInto(pos_, block.data(), want);
    pos_ += got;
    if (got < want) block.resize(static_cast<unsigned int>(got));
    return block;
  }

  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(long offset, Position p) override {
    std::int64_t target = offset;
    if (p == Current) target += pos_;
    if (p == End) target += in_.length();
    if (target >= 0) pos_ = target;  // a file refuses a seek before its start, too
  }

  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(in_.length()); }
  void truncate(long) override {}

  bool failed() const { return in_.failed(); }
  const platform::Error& error() const { return in_.error(); }

 private:
  WindowStream& in_;
  std::int64_t pos_ = 0;  // where TagLib is
};

}  // namespace publisher::embedded

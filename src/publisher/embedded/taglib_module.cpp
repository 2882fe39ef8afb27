/*
 * Builds the module's one entry point: vantile_taglib_readers hands out a static table of the two
 * readers. Each reader wraps TagLibTags or TagLibCover in Guarded, so a std::exception thrown
 * inside TagLib becomes a failed Result instead of crossing into the program. SilenceTagLib
 * installs, once, a listener that discards TagLib's debug output.
 */
#include <taglib/tdebuglistener.h>

#include <exception>
#include <new>

#include "publisher/embedded/taglib_readers.hpp"
#include "publisher/embedded/taglib_stream.hpp"

namespace publisher::embedded {
namespace {

class SilentListener final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// An exception never leaves the module: the program on the other side may
// carry a C++ runtime of its own.
template <class Read>
auto Guarded(Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return platform::Fail("out of memory");
  } catch (const std::exception& e) {
    return platform::Fail(e.what());
  }
}

platform::Result<Tags> GuardedTags(WindowStream& stream, MediaFormat format) {
  return Guarded([&] { return TagLibTags(stream, format); });
}

platform::Result<std::optional<std::string>> GuardedCover(WindowStream& stream, MediaFormat format,
                                                          std::uint64_t max_bytes) {
  return Guarded([&] { return TagLibCover(stream, format, max_bytes); });
}

}  // namespace

void SilenceTagLib() {
  static SilentListener listener;
  // The lambda runs on the first call only; the listener is static so it outlives every later
  // TagLib read.
  static const bool done = [] {
    TagLib::setDebugListener(&listener);
    return true;
  }();
  (void)done;
}

}  // namespace publisher::embedded

extern "C" __attribute__((visibility("default"))) const publisher::embedded::TagLibReaders*
vantile_taglib_readers() {
  // Static, so the returned pointer stays valid for as long as the module stays loaded.
  static const publisher::embedded::TagLibReaders readers{&publisher::embedded::GuardedTags,
                                                          &publisher::embedded::GuardedCover};
  return &readers;
}

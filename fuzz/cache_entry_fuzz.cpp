// The HTTP cache's entry files. A file on disk may be cut short, changed or
// written by anything: decoding it gives the stored entry or nothing, never
// a crash and never a different response. Encoding is unambiguous: any
// entry, whatever bytes its fields hold, reads back as itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "platform/cache/entry.hpp"

namespace {

using platform::cache::Entry;
using platform::http::Headers;

bool SameHeaders(const Headers& a, const Headers& b) { return a.Entries() == b.Entries(); }

bool Same(const Entry& a, const Entry& b) {
  const auto& x = a.response;
  const auto& y = b.response;
  return a.key == b.key && x.status == y.status && x.reason == y.reason &&
         SameHeaders(x.headers, y.headers) && SameHeaders(x.varied, y.varied) && x.body == y.body &&
         x.received == y.received;
}

void CheckRoundTrip(const Entry& e) {
  std::string bytes = platform::cache::EncodeEntry(e);
  auto back = platform::cache::DecodeEntry(bytes);
  fuzz::Check(back.has_value(), "an encoded entry decodes", bytes);
  fuzz::Check(Same(*back, e), "an encoded entry decodes as itself", bytes);
}

Headers SomeHeaders(FuzzedDataProvider& in) {
  Headers h;
  for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
    std::string name = in.ConsumeRandomLengthString(24);
    h.Add(std::move(name), in.ConsumeRandomLengthString(48));
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);

  // The input as an entry file as it stands, and with a valid checksum line
  // added, so that the field parser behind the checksum is reached too.
  auto as_is = platform::cache::DecodeEntry(raw);
  if (as_is) CheckRoundTrip(*as_is);
  std::string summed(raw);
  summed += "sha256:" + platform::cache::Sha256Hex(raw) + "\n";
  if (auto decoded = platform::cache::DecodeEntry(summed)) CheckRoundTrip(*decoded);

  // An entry built from the input, stored, then damaged on disk.
  FuzzedDataProvider in(data, size);
  Entry e;
  e.key = in.ConsumeRandomLengthString(64);
  e.response.status = in.ConsumeIntegralInRange(0, 999);
  e.response.reason = in.ConsumeRandomLengthString(32);
  e.response.received =
      std::chrono::sys_seconds(std::chrono::seconds(in.ConsumeIntegralInRange<std::int64_t>(0, 1LL << 40)));
  e.response.headers = SomeHeaders(in);
  e.response.varied = SomeHeaders(in);
  std::size_t cut = in.ConsumeIntegral<std::uint16_t>();
  std::uint8_t flip = in.ConsumeIntegral<std::uint8_t>();
  e.response.body = in.ConsumeRemainingBytesAsString();
  CheckRoundTrip(e);

  std::string bytes = platform::cache::EncodeEntry(e);
  std::size_t at = cut % bytes.size();
  std::string truncated = bytes.substr(0, at);
  fuzz::Check(!platform::cache::DecodeEntry(truncated), "an entry cut short is a miss", truncated);
  if (flip != 0) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ flip);
    fuzz::Check(!platform::cache::DecodeEntry(changed), "a changed entry is a miss", changed);
  }
  return 0;
}

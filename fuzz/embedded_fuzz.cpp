// The media tag reader and the embedded tags source over arbitrary bytes
// made to look like an MP4 file (an "ftyp" box type at offset 4), and over
// the raw bytes as well, so that the other containers' probes run too. The
// seeds include tags nested thousands deep (hence the large input limit in
// run.sh), so that mutations start from depth rather than having to grow it.
#include <cstdint>
#include <string>

#include "embedded_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string mp4 = raw;
  if (mp4.size() < 8) mp4.resize(8, '\0');
  mp4.replace(4, 4, "ftyp");
  fuzz::CheckEmbedded(std::move(mp4));
  fuzz::CheckEmbedded(std::move(raw));
  return 0;
}

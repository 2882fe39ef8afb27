// A download tool's record as the sidecar reader meets it: any bytes. The
// reader must give a record or an error, and the record must make a
// well-formed document.
#include <cstdint>
#include <string>

#include "nfo/document.hpp"
#include "publisher/sidecar/info_json.hpp"
#include "publisher/sidecar/mapping.hpp"
#include "xml_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto info = publisher::sidecar::ReadInfo(std::string(reinterpret_cast<const char*>(data), size));
  if (!info) return 0;
  auto document = nfo::Document(publisher::sidecar::EpisodeWithInfo(*info));
  if (document) fuzz::CheckDocument(*document);
  return 0;
}

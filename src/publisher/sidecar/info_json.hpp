#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace publisher::sidecar {

// The fields of a download tool's ".info.json" that an episode is made
// from, as the file gives them: a text or number of the wrong JSON type,
// and a text over kMaxTagText, is left empty; of a key given twice, the
// first counts.
struct Info {
  std::string id;
  std::string title;
  std::string fulltitle;
  std::string episode;
  std::string description;
  std::string series;
  std::string channel;
  std::string uploader;
  std::string channel_url;
  std::string uploader_url;
  std::string release_date;  // "YYYYMMDD" as written
  std::string upload_date;
  std::optional<std::int64_t> release_timestamp;  // Unix seconds
  std::optional<std::int64_t> timestamp;
  std::optional<std::int64_t> season_number;  // whole numbers only
  std::optional<std::int64_t> episode_number;
  std::vector<std::string> tags;  // the texts of the list, in order
  std::vector<std::string> genres;
  std::vector<std::string> categories;
  std::string thumbnail;
  std::string webpage_url;
  std::string extractor_key;

  bool operator==(const Info&) const = default;
};

// Parses one JSON document in place:
// values not listed in Info (the formats and thumbnails arrays) are passed
// over without being built, so memory is the document's size and little
// more. Texts keep their bytes; their encoding is not checked. Fails with
// "not valid JSON at byte N: <reason>" and "not a JSON object".
platform::Result<Info> ReadInfo(std::string bytes);

// The bytes ReadInfo adds to the end of its buffer; a caller that reserves
// them spares it a copy.
inline constexpr std::size_t kInfoPadding = 16;

}  // namespace publisher::sidecar

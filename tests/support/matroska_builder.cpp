/*
 * Builds Matroska byte streams for tests out of EBML elements, each an ID, a size field and a
 * payload. IdBytes and SizeField encode the headers, and Ebml joins them to a payload. The
 * Matroska helpers nest Ebml calls, innermost first. MatroskaFile points its seek head at elements
 * by offsets counted from the start of the segment's payload.
 */
#include "support/matroska_builder.hpp"

namespace testing_support {
namespace {

// Writes the ID big-endian without leading zero bytes, so 0x4286 gives two bytes and 0x1A45DFA3
// four; an ID of 0 gives an empty string.
std::string IdBytes(std::uint32_t id) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty() || (id >> shift) != 0) out.push_back(static_cast<char>((id >> shift) & 0xFF));
  }
  return out;
}

std::string SizeField(std::int64_t size, int length) {
  // The loop grows the length while the size reaches the all-ones value, which is kept for the
  // unknown-size form. So 5 fits one byte, but 127 needs two, giving 0x40 0x7F.
  if (length == 0) {
    length = 1;
    while (length < 8 && static_cast<std::uint64_t>(size) >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  }
  std::uint64_t value = size < 0 ? (std::uint64_t{1} << (7 * length)) - 1 : static_cast<std::uint64_t>(size);
  // The marker is the bit just above the 7·length value bits, so 5 in one byte becomes 0x85, and
  // an eight-byte field starts with 0x01.
  value |= std::uint64_t{1} << (7 * length);  // the length marker
  std::string out;
  for (int i = length - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTags = 0x1254C367;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kAttachments = 0x1941A469;

}  // namespace

std::string Ebml(std::uint32_t id, std::string_view payload, int size_length) {
  return IdBytes(id) + SizeField(static_cast<std::int64_t>(payload.size()), size_length) +
         std::string(payload);
}

std::string EbmlHeader(std::uint32_t id, std::int64_t size, int size_length) {
  return IdBytes(id) + SizeField(size, size_length);
}

// The payload is always eight bytes, even for 0, so the element's length never depends on the
// value. MatroskaFile relies on this to size the seek head before the positions are known.
std::string EbmlUnsigned(std::uint32_t id, std::uint64_t value) {
  std::string payload;
  for (int i = 7; i >= 0; --i) payload.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return Ebml(id, payload);
}

std::string EbmlFileHeader(std::string_view doc_type) {
  return Ebml(0x1A45DFA3, EbmlUnsigned(0x4286, 1) + Ebml(0x4282, doc_type));
}

std::string MatroskaTagElement(const std::vector<MatroskaTag>& tags, std::uint64_t track_uid) {
  std::string targets = track_uid == 0 ? "" : EbmlUnsigned(0x63C5, track_uid);
  std::string payload = Ebml(0x63C0, targets);
  for (const auto& tag : tags) payload += Ebml(0x67C8, Ebml(0x45A3, tag.name) + Ebml(0x4487, tag.text));
  return Ebml(0x7373, payload);
}

std::string MatroskaSeek(std::uint32_t id, std::uint64_t position) {
  // With a four-byte ID, as for each one MatroskaFile uses, an entry is 21 bytes: 7 for the ID
  // element, 11 for the position and 3 of header.
  return Ebml(0x4DBB, Ebml(0x53AB, IdBytes(id)) + EbmlUnsigned(0x53AC, position));
}

std::string MatroskaAttachedFile(std::string_view name, std::string_view media_type, std::string_view data) {
  return Ebml(0x61A7, Ebml(0x466E, name) + Ebml(0x4660, media_type) + Ebml(0x465C, data));
}

std::string MatroskaFile(std::string_view title, const std::vector<MatroskaTag>& global_tags,
                         std::size_t cluster_bytes, std::string_view doc_type,
                         const std::vector<std::string>& attached) {
  std::string info =
      Ebml(kInfo, EbmlUnsigned(0x2AD7B1, 1000000) + (title.empty() ? "" : Ebml(0x7BA9, title)));
  std::string cluster =
      Ebml(kCluster, EbmlUnsigned(0xE7, 0) + Ebml(0xA3, std::string(cluster_bytes, 'm')), 8);
  // The Tags element is always present, holding one Tag with empty targets when global_tags is
  // empty.
  std::string tags = Ebml(kTags, MatroskaTagElement(global_tags));
  std::string attachments;
  for (const auto& file : attached) attachments += file;
  if (!attached.empty()) attachments = Ebml(kAttachments, attachments);
  // Every Seek entry has the same length, so the seek head's length is known
  // before the positions are.
  auto seeks = [&](std::uint64_t info_at, std::uint64_t tags_at, std::uint64_t attachments_at) {
    std::string entries = MatroskaSeek(kInfo, info_at) + MatroskaSeek(kTags, tags_at);
    if (!attached.empty()) entries += MatroskaSeek(kAttachments, attachments_at);
    return Ebml(kSeekHead, entries);
  };
  // The seek head comes first, so its length is the info's offset: 21 per entry plus 5 of header,
  // which is 47 bytes with two entries or 68 with three.
  std::uint64_t info_at = seeks(0, 0, 0).size();
  std::uint64_t tags_at = info_at + info.size() + cluster.size();
  std::uint64_t attachments_at = tags_at + tags.size();
  std::string seek_head = seeks(info_at, tags_at, attachments_at);
  return EbmlFileHeader(doc_type) + Ebml(kSegment, seek_head + info + cluster + tags + attachments, 8);
}

}  // namespace testing_support

#include "publisher/embedded/ebml.hpp"

#include <algorithm>
#include <span>

namespace publisher::embedded::ebml {

platform::Error Damaged() { return platform::MakeError("matroska: cannot read elements"); }

namespace {

// Length of a variable-length field from its first byte's leading zeros:
// 0x80 marks one byte, 0x40 two, and so on; 0 when more than `max` zeros.
int FieldLength(unsigned char first, int max) {
  for (int length = 1; length <= max; ++length) {
    if (first & (0x80 >> (length - 1))) return length;
  }
  return 0;
}

}  // namespace

std::optional<Header> DecodeHeader(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  // IDs are at most four bytes long; a size field at most eight.
  int id_length = FieldLength(static_cast<unsigned char>(bytes[0]), 4);
  if (id_length == 0 || bytes.size() < static_cast<std::size_t>(id_length) + 1) return std::nullopt;
  Header header;
  for (int i = 0; i < id_length; ++i) header.id = (header.id << 8) | static_cast<unsigned char>(bytes[i]);

  auto first = static_cast<unsigned char>(bytes[id_length]);
  int size_length = FieldLength(first, 8);
  if (size_length == 0 || bytes.size() < static_cast<std::size_t>(id_length + size_length))
    return std::nullopt;
  // The marker bit is not part of the value; with eight bytes the first one
  // holds no value bits at all, which keeps the value below 2^56.
  std::uint64_t value = first & (0xFF >> size_length);
  bool all_ones = value == (0xFFu >> size_length);
  for (int i = 1; i < size_length; ++i) {
    auto byte = static_cast<unsigned char>(bytes[id_length + i]);
    value = (value << 8) | byte;
    all_ones = all_ones && byte == 0xFF;
  }
  header.length = id_length + size_length;
  header.size = all_ones ? kUnknownSize : static_cast<std::int64_t>(value);
  return header;
}

std::optional<std::uint64_t> DecodeUnsigned(std::string_view payload) {
  if (payload.size() > 8) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : payload) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

std::string_view DecodeString(std::string_view payload) { return payload.substr(0, payload.find('\0')); }

platform::Status Input::Start() {
  auto size = in_.Size();
  if (!size) return std::unexpected(size.error());
  size_ = *size;
  return {};
}

platform::Status Input::Fill(std::int64_t offset, char* out, std::int64_t n) {
  if (failed_ || n > budget_ - bytes_read_) {
    failed_ = true;
    return std::unexpected(Damaged());
  }
  if (auto at = in_.Seek(offset, platform::io::Whence::begin); !at) {
    failed_ = true;
    return std::unexpected(at.error());
  }
  std::int64_t got = 0;
  while (got < n) {
    auto r = in_.Read(std::span<char>(out + got, static_cast<std::size_t>(n - got)));
    if (!r) {
      failed_ = true;
      return std::unexpected(r.error());
    }
    if (*r == 0) break;
    got += static_cast<std::int64_t>(*r);
  }
  bytes_read_ += got;
  // The file shrank since its size was taken.
  if (got < n) {
    failed_ = true;
    return std::unexpected(Damaged());
  }
  return {};
}

platform::Result<std::string> Input::Bytes(std::int64_t offset, std::int64_t n) {
  if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return std::unexpected(Damaged());
  std::string out(static_cast<std::size_t>(n), '\0');
  if (offset >= window_start_ && offset + n <= window_start_ + window_len_) {
    std::copy_n(window_.data() + (offset - window_start_), n, out.data());
    return out;
  }
  if (n > kWindow) {
    if (auto filled = Fill(offset, out.data(), n); !filled) return std::unexpected(filled.error());
    return out;
  }
  std::int64_t len = std::min(kWindow, size_ - offset);
  window_len_ = 0;
  if (auto filled = Fill(offset, window_.data(), len); !filled) return std::unexpected(filled.error());
  window_start_ = offset;
  window_len_ = len;
  std::copy_n(window_.data(), n, out.data());
  return out;
}

platform::Result<Element> Input::ElementAt(std::int64_t offset, std::int64_t limit) {
  limit = std::min(limit, size_);
  if (offset < 0 || offset >= limit) return std::unexpected(Damaged());
  // Twelve bytes hold the longest ID and size fields.
  auto bytes = Bytes(offset, std::min<std::int64_t>(12, limit - offset));
  if (!bytes) return std::unexpected(bytes.error());
  auto header = DecodeHeader(*bytes);
  if (!header) return std::unexpected(Damaged());
  return Element{header->id, offset, offset + header->length, header->size};
}

}  // namespace publisher::embedded::ebml

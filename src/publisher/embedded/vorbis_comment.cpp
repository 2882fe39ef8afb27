/*
 * Parses a Vorbis comment block by hand: a little-endian 32-bit vendor length and vendor string, a
 * 32-bit entry count, then that many length-prefixed NAME=value entries. Each wanted name's values
 * are gathered through Add, which joins and bounds them by kMaxTagText, and are then mapped onto
 * Tags. Parsing stops at the first entry that runs past the block and keeps what came before it.
 */
#include "publisher/embedded/vorbis_comment.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "publisher/embedded/text_bound.hpp"

namespace publisher::embedded {
namespace {

std::optional<std::uint32_t> LittleEndian32(std::string_view bytes, std::size_t at) {
  // at is checked against the size first, so bytes.size() - at cannot wrap below zero.
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  std::uint32_t v = 0;
  // The highest byte comes first into the shift, so bytes 10 00 00 00 give 16.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only a is folded to ASCII upper case, so b must already be upper case.
    char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// Several values of one name are joined by `separator`; a value over the
// bound is passed over, and so is one that would take the whole past it.
void Add(std::string& field, std::string_view value, std::string_view separator = " ") {
  // Skipped, with field unchanged, when it would pass the bound: 65530 bytes, a space and a
  // 10-byte value come to more than 65536. An empty value adds no separator.
  if (field.size() + separator.size() + value.size() > static_cast<std::size_t>(kMaxTagText)) return;
  if (!field.empty() && !value.empty()) field += separator;
  field += value;
}

}  // namespace

Tags VorbisCommentTags(std::string_view block) {
  std::string title, artist, description, comment, date, year, genre;
  auto vendor = LittleEndian32(block, 0);
  if (!vendor) return {};
  // A vendor length past the block is caught by the next LittleEndian32, which returns nothing.
  std::size_t at = 4 + std::size_t{*vendor};
  auto count = LittleEndian32(block, at);
  if (!count) return {};
  at += 4;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto length = LittleEndian32(block, at);
    // LittleEndian32 succeeded, so at + 4 <= size and the subtraction cannot wrap.
    if (!length || block.size() - at - 4 < *length) break;
    std::string_view entry = block.substr(at + 4, *length);
    at += 4 + std::size_t{*length};
    auto eq = entry.find('=');
    // An entry without '=' is skipped but still counts toward the entry count.
    if (eq == std::string_view::npos) continue;
    std::string_view name = entry.substr(0, eq), value = entry.substr(eq + 1);
    if (SameName(name, "TITLE")) Add(title, value);
    if (SameName(name, "ARTIST")) Add(artist, value);
    if (SameName(name, "DESCRIPTION")) Add(description, value);
    if (SameName(name, "COMMENT")) Add(comment, value);
    if (SameName(name, "DATE")) Add(date, value);
    if (SameName(name, "YEAR")) Add(year, value);
    if (SameName(name, "GENRE")) Add(genre, value, ", ");
  }
  Tags tags;
  tags.Title = std::move(title);
  tags.Artist = std::move(artist);
  // Copied, not moved, because description is still needed for Comment below.
  tags.Plot = description;
  tags.Genre = std::move(genre);
  tags.Comment = description.empty() ? std::move(comment) : std::move(description);
  // DATE is preferred over YEAR; only when DATE is empty is YEAR used.
  tags.Year = LeadingYear(date.empty() ? year : date);
  return tags;
}

}  // namespace publisher::embedded

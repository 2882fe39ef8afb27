/*
 * Builds MP4 byte streams for tests from atoms that each carry their own length. Moov nests the
 * metadata items under moov/udta/meta/ilst. Mp4File places the moov after ftyp and puts an
 * optional mdat before or after it.
 */
#include "support/mp4_builder.hpp"

namespace testing_support {
namespace {

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A full box: the atom's payload begins with version and flags.
std::string FullAtom(std::string_view type, std::uint32_t version_flags, std::string_view payload) {
  return Atom(type, BigEndian32(version_flags) + std::string(payload));
}

}  // namespace

std::string Atom(std::string_view type, std::string_view payload) {
  // The size counts the eight header bytes too, so an empty payload gives a size of 8.
  return BigEndian32(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) +
         std::string(payload);
}

std::string Ftyp() { return Atom("ftyp", "isom" + BigEndian32(0x200) + "isomiso2mp41"); }

std::string MdatHeader(std::uint32_t payload_size) { return BigEndian32(8 + payload_size) + "mdat"; }

std::string Moov(const std::vector<Mp4Item>& items) {
  std::string ilst;
  // Each item's type fills the data atom's version-and-flags word, and the value follows a zero
  // locale word.
  for (const auto& item : items) {
    // data atom: its type, locale 0, then the value.
    ilst += Atom(item.name, FullAtom("data", item.type, BigEndian32(0) + item.text));
  }
  std::string hdlr = FullAtom("hdlr", 0, BigEndian32(0) + "mdirappl" + std::string(9, '\0'));
  std::string meta = FullAtom("meta", 0, hdlr + Atom("ilst", ilst));
  return Atom("moov", Atom("udta", meta));
}

std::string Mp4File(const std::vector<Mp4Item>& items, MediaData media) {
  // The mdat header claims 64 bytes, and 64 filler bytes follow, 72 in all. With MediaData::none,
  // no mdat is written.
  std::string mdat = MdatHeader(64) + std::string(64, '\x5a');
  std::string out = Ftyp();
  if (media == MediaData::before_moov) out += mdat;
  out += Moov(items);
  if (media == MediaData::after_moov) out += mdat;
  return out;
}

}  // namespace testing_support

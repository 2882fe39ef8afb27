#include "publisher/embedded/mp4_items.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace publisher::embedded {
namespace {

struct Atom {
  std::string type;          // four bytes
  std::int64_t payload = 0;  // offset of the first byte after the header
  std::int64_t end = 0;      // offset one past the last byte
};

std::uint64_t BigEndian(const TagLib::ByteVector& bytes, unsigned offset, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

class AtomReader {
 public:
  explicit AtomReader(ReadOnlyStream& stream) : stream_(stream), size_(stream.length()) {}

  // The atom that starts at `offset`, inside a parent that ends at `limit`;
  // nothing when no whole header fits or the size field is impossible.
  std::optional<Atom> At(std::int64_t offset, std::int64_t limit) {
    if (limit - offset < 8) return std::nullopt;
    TagLib::ByteVector header = Read(offset, 8);
    if (header.size() != 8) return std::nullopt;
    Atom atom{std::string(header.data() + 4, 4), offset + 8, 0};
    std::uint64_t size = BigEndian(header, 0, 4);
    if (size == 1) {  // a 64-bit size follows the type
      if (limit - offset < 16) return std::nullopt;
      TagLib::ByteVector wide = Read(offset + 8, 8);
      if (wide.size() != 8) return std::nullopt;
      size = BigEndian(wide, 0, 8);
      atom.payload += 8;
    } else if (size == 0) {  // runs to the end of its parent
      size = static_cast<std::uint64_t>(limit - offset);
    }
    if (size < static_cast<std::uint64_t>(atom.payload - offset) ||
        size > static_cast<std::uint64_t>(INT64_MAX - offset)) {
      return std::nullopt;
    }
    atom.end = offset + static_cast<std::int64_t>(size);
    return atom;
  }

  // The first child of `parent` (children start at `first`) of the given type.
  std::optional<Atom> Find(std::int64_t first, std::int64_t end, std::string_view type) {
    for (std::int64_t at = first; at < end;) {
      auto child = At(at, end);
      if (!child || failed()) return std::nullopt;
      if (child->type == type) return child;
      at = child->end;
    }
    return std::nullopt;
  }

  // The children of `parent`, starting at `first`; a damaged child ends the list.
  std::vector<Atom> Children(std::int64_t first, std::int64_t end) {
    std::vector<Atom> out;
    for (std::int64_t at = first; at < end;) {
      auto child = At(at, end);
      if (!child || failed() || child->end > end) break;
      out.push_back(*child);
      at = child->end;
    }
    return out;
  }

  TagLib::ByteVector Read(std::int64_t offset, std::int64_t n) {
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return {};
    stream_.seek(static_cast<long>(offset), TagLib::IOStream::Beginning);
    return stream_.readBlock(static_cast<unsigned long>(n));
  }

  bool failed() const { return stream_.failed(); }
  std::int64_t size() const { return size_; }

 private:
  ReadOnlyStream& stream_;
  std::int64_t size_;
};

// Where the children of a "meta" atom begin. MP4 writes it as a full box
// (four bytes of version and flags first); QuickTime files leave those out,
// and then a child's header comes straight away.
std::int64_t MetaChildren(AtomReader& atoms, const Atom& meta) {
  TagLib::ByteVector peek = atoms.Read(meta.payload, 8);
  if (peek.size() == 8) {
    std::string_view type(peek.data() + 4, 4);
    if (type == "hdlr" || type == "ilst" || type == "keys" || type == "mhdr") return meta.payload;
  }
  return meta.payload + 4;
}

// The texts of one item's "data" atoms (type 1, UTF-8), joined by ", ";
// nothing when it has none. Free-form items ("----") also name themselves
// through "mean" and "name" atoms, which extend the key.
void ReadItem(AtomReader& atoms, const Atom& item, std::map<std::string, TagValue>& out) {
  std::string key = item.type;
  std::optional<std::string> text;
  bool any = false;
  std::string mean, name;
  for (const Atom& part : atoms.Children(item.payload, item.end)) {
    if (item.type == "----" && (part.type == "mean" || part.type == "name")) {
      // version and flags, then the text
      TagLib::ByteVector bytes = atoms.Read(part.payload + 4, part.end - part.payload - 4);
      (part.type == "mean" ? mean : name).assign(bytes.data(), bytes.size());
      continue;
    }
    if (part.type != "data" || part.end - part.payload < 8) continue;
    any = true;
    // version (1 byte) and type (3 bytes), locale (4 bytes), then the value
    TagLib::ByteVector head = atoms.Read(part.payload, 8);
    if (head.size() != 8 || BigEndian(head, 0, 4) != 1) continue;
    TagLib::ByteVector value = atoms.Read(part.payload + 8, part.end - part.payload - 8);
    if (text) {
      text->append(", ");
    } else {
      text.emplace();
    }
    text->append(value.data(), value.size());
  }
  if (item.type == "----") {
    if (mean.empty() || name.empty()) return;
    key = "----:" + mean + ":" + name;
  }
  if (!any) return;
  out.insert_or_assign(std::move(key), TagValue{std::move(text)});
}

}  // namespace

platform::Result<std::map<std::string, TagValue>> ReadMp4Items(ReadOnlyStream& stream) {
  AtomReader atoms(stream);
  std::optional<Atom> moov = atoms.Find(0, atoms.size(), "moov");
  if (atoms.failed()) return std::unexpected(stream.error());
  // A movie atom cut short may have lost any of its items; a half-read
  // title is worse than none.
  if (!moov || moov->end > atoms.size()) return platform::Fail("mp4: cannot read atoms");

  std::map<std::string, TagValue> items;
  std::optional<Atom> udta = atoms.Find(moov->payload, moov->end, "udta");
  std::optional<Atom> meta = udta ? atoms.Find(udta->payload, udta->end, "meta") : std::nullopt;
  std::optional<Atom> ilst = meta ? atoms.Find(MetaChildren(atoms, *meta), meta->end, "ilst") : std::nullopt;
  if (ilst) {
    for (const Atom& item : atoms.Children(ilst->payload, ilst->end)) ReadItem(atoms, item, items);
  }
  if (atoms.failed()) return std::unexpected(stream.error());
  return items;
}

}  // namespace publisher::embedded

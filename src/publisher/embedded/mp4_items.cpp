#include "publisher/embedded/mp4_items.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "publisher/embedded/text_bound.hpp"

namespace publisher::embedded {
namespace {

// The item list is read through a window of this many bytes: one read
// brings in thousands of small items, and a text up to the bound always
// fits in one.
constexpr std::int64_t kWindow = 256 * 1024;
static_assert(kWindow >= kMaxTagText + 64);

// The bytes of keys and texts kept for items the episode does not read; a
// list of millions of distinct items stops growing the map there.
constexpr std::size_t kOtherItemsBudget = 256 * 1024;

struct Atom {
  std::array<char, 4> type{};
  std::int64_t payload = 0;  // offset of the first byte after the header
  std::int64_t end = 0;      // offset one past the last byte

  std::string_view Type() const { return {type.data(), type.size()}; }
};

std::uint64_t BigEndian(std::string_view bytes) {
  std::uint64_t v = 0;
  for (char c : bytes) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

class AtomReader {
 public:
  explicit AtomReader(WindowStream& stream) : stream_(stream), size_(stream.length()) {}

  // `n` bytes (at most kWindow) at `offset`, fewer at the end of the file;
  // valid until the next call. What fits the stream's window is looked at
  // where it lies; only a longer text is copied out.
  std::string_view Bytes(std::int64_t offset, std::int64_t n) {
    if (offset < 0 || n < 0 || offset > size_) return {};
    n = std::min({n, size_ - offset, kWindow});
    if (n <= WindowStream::kWindow) return stream_.View(offset, n);
    if (offset < start_ || offset + n > start_ + length_) {
      // One buffer for the whole walk, grown to the largest window asked for.
      std::int64_t want = std::min(kWindow, size_ - offset);
      if (want > capacity_) {
        window_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(want));
        capacity_ = want;
      }
      length_ = stream_.ReadInto(offset, window_.get(), want);
      start_ = offset;
    }
    std::int64_t have = std::min<std::int64_t>(n, length_ - (offset - start_));
    if (have <= 0) return {};
    return {window_.get() + (offset - start_), static_cast<std::size_t>(have)};
  }

  // The atom that starts at `offset`, inside a parent that ends at `limit`;
  // nothing when no whole header fits or the size field is impossible.
  std::optional<Atom> At(std::int64_t offset, std::int64_t limit) {
    if (limit - offset < 8) return std::nullopt;
    std::string_view header = Bytes(offset, std::min<std::int64_t>(16, limit - offset));
    if (header.size() < 8) return std::nullopt;
    Atom atom;
    std::copy_n(header.data() + 4, 4, atom.type.data());
    atom.payload = offset + 8;
    std::uint64_t size = BigEndian(header.substr(0, 4));
    if (size == 1) {  // a 64-bit size follows the type
      if (header.size() < 16) return std::nullopt;
      size = BigEndian(header.substr(8, 8));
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

  // The first child of a parent (children from `first` to `end`) of the given type.
  std::optional<Atom> Find(std::int64_t first, std::int64_t end, std::string_view type) {
    for (std::int64_t at = first; at < end;) {
      auto child = At(at, end);
      if (!child || failed()) return std::nullopt;
      if (child->Type() == type) return child;
      at = child->end;
    }
    return std::nullopt;
  }

  // Calls `visit` on each child from `first` to `end`, one at a time; a
  // damaged child ends the walk.
  template <class Visit>
  void EachChild(std::int64_t first, std::int64_t end, Visit&& visit) {
    for (std::int64_t at = first; at < end;) {
      auto child = At(at, end);
      if (!child || failed() || child->end > end) return;
      visit(*child);
      at = child->end;
    }
  }

  bool failed() const { return stream_.failed(); }
  std::int64_t size() const { return size_; }

 private:
  WindowStream& stream_;
  std::int64_t size_;
  std::unique_ptr<char[]> window_;
  std::int64_t capacity_ = 0;
  std::int64_t start_ = 0;
  std::int64_t length_ = 0;
};

// Where the children of a "meta" atom begin. MP4 writes it as a full box
// (four bytes of version and flags first); QuickTime files leave those out,
// and then a child's header comes straight away.
std::int64_t MetaChildren(AtomReader& atoms, const Atom& meta) {
  std::string_view peek = atoms.Bytes(meta.payload, 8);
  if (peek.size() == 8) {
    std::string_view type = peek.substr(4, 4);
    if (type == "hdlr" || type == "ilst" || type == "keys" || type == "mhdr") return meta.payload;
  }
  return meta.payload + 4;
}

// A signed big-endian whole number of 1, 2, 4 or 8 bytes.
std::optional<std::int64_t> SignedNumber(std::string_view bytes) {
  if (bytes.size() != 1 && bytes.size() != 2 && bytes.size() != 4 && bytes.size() != 8) return std::nullopt;
  std::uint64_t v = BigEndian(bytes);
  unsigned bits = static_cast<unsigned>(bytes.size()) * 8;
  if (bits < 64 && (v >> (bits - 1)) != 0) v |= ~std::uint64_t{0} << bits;  // sign-extend
  return static_cast<std::int64_t>(v);
}

class ItemList {
 public:
  // Keeps `value` under `key`, replacing an earlier item of that name,
  // unless the key is not wanted and the budget is spent.
  void Keep(std::string key, TagValue value) {
    bool wanted = Mp4EpisodeItem(key) < kMp4EpisodeItems.size();
    // One search finds the earlier item and where a new one goes.
    auto it = items_.lower_bound(key);
    bool found = it != items_.end() && it->first == key;
    if (!wanted) {
      std::size_t cost = Cost(key, value);
      std::size_t old = found ? Cost(it->first, it->second) : 0;
      if (other_bytes_ - old + cost > kOtherItemsBudget) return;
      other_bytes_ = other_bytes_ - old + cost;
    }
    if (found) {
      it->second = std::move(value);
    } else {
      items_.emplace_hint(it, std::move(key), std::move(value));
    }
  }

  std::map<std::string, TagValue> Take() { return std::move(items_); }

 private:
  // What an entry holds, with a map node's own size.
  static std::size_t Cost(const std::string& key, const TagValue& value) {
    return 64 + key.size() + (value.Text ? value.Text->size() : 0);
  }

  std::map<std::string, TagValue> items_;
  std::size_t other_bytes_ = 0;
};

// The texts of one item's "data" atoms (type 1, UTF-8), joined by ", " as
// long as the whole stays within the bound, or its first whole number (type
// 21); nothing when it has no data atom. Free-form items ("----") also name
// themselves through "mean" and "name" atoms, which extend the key.
void ReadItem(AtomReader& atoms, const Atom& item, ItemList& out) {
  std::optional<std::string> text;
  std::optional<std::int64_t> number;
  bool any = false;
  bool free_form = item.Type() == "----";
  std::string mean, name;
  atoms.EachChild(item.payload, item.end, [&](const Atom& part) {
    std::int64_t length = part.end - part.payload;
    if (free_form && (part.Type() == "mean" || part.Type() == "name")) {
      // version and flags, then the text
      if (length < 4 || length - 4 > kMaxTagText) return;
      (part.Type() == "mean" ? mean : name) = atoms.Bytes(part.payload + 4, length - 4);
      return;
    }
    if (part.Type() != "data" || length < 8) return;
    any = true;
    // version (1 byte) and type (3 bytes), locale (4 bytes), then the value
    std::string_view head = atoms.Bytes(part.payload, 8);
    if (head.size() != 8) return;
    std::uint64_t type = BigEndian(head.substr(0, 4));
    std::int64_t value_length = length - 8;
    if (type == 21 && !number && value_length <= 8) {
      number = SignedNumber(atoms.Bytes(part.payload + 8, value_length));
      return;
    }
    if (type != 1) return;
    std::int64_t joined = text ? static_cast<std::int64_t>(text->size()) + 2 + value_length : value_length;
    if (joined > kMaxTagText) return;  // passed over unread
    std::string_view value = atoms.Bytes(part.payload + 8, value_length);
    if (text) {
      text->append(", ");
    } else {
      text.emplace();
    }
    text->append(value);
  });
  if (!any) return;
  std::string key(item.Type());
  if (free_form) {
    if (mean.empty() || name.empty()) return;
    key = "----:" + mean + ":" + name;
  }
  out.Keep(std::move(key), TagValue{std::move(text), number});
}

// The item list atom of the file, or nothing when it has none; fails as
// ReadMp4Items does.
platform::Result<std::optional<Atom>> FindItemList(AtomReader& atoms, WindowStream& stream) {
  std::optional<Atom> moov = atoms.Find(0, atoms.size(), "moov");
  if (atoms.failed()) return std::unexpected(stream.error());
  // A movie atom cut short may have lost any of its items; a half-read
  // title is worse than none.
  if (!moov || moov->end > atoms.size()) return platform::Fail("mp4: cannot read atoms");
  std::optional<Atom> udta = atoms.Find(moov->payload, moov->end, "udta");
  std::optional<Atom> meta = udta ? atoms.Find(udta->payload, udta->end, "meta") : std::nullopt;
  std::optional<Atom> ilst = meta ? atoms.Find(MetaChildren(atoms, *meta), meta->end, "ilst") : std::nullopt;
  if (atoms.failed()) return std::unexpected(stream.error());
  return ilst;
}

}  // namespace

platform::Result<std::optional<Mp4Cover>> FindMp4Cover(WindowStream& stream) {
  AtomReader atoms(stream);
  auto ilst = FindItemList(atoms, stream);
  if (!ilst) return std::unexpected(ilst.error());
  if (!*ilst) return std::nullopt;
  std::optional<Atom> covr = atoms.Find((*ilst)->payload, (*ilst)->end, "covr");
  std::optional<Mp4Cover> cover;
  // Only the first picture's place is taken: its bytes are the caller's to
  // read, so a large one costs nothing here.
  if (covr && covr->end <= (*ilst)->end) {
    atoms.EachChild(covr->payload, covr->end, [&](const Atom& part) {
      if (cover || part.Type() != "data" || part.end - part.payload < 8) return;
      // version and type (4 bytes) and locale (4 bytes) come before the picture
      cover = Mp4Cover{part.payload + 8, part.end - part.payload - 8};
    });
  }
  if (atoms.failed()) return std::unexpected(stream.error());
  return cover;
}

platform::Result<std::map<std::string, TagValue>> ReadMp4Items(WindowStream& stream) {
  AtomReader atoms(stream);
  auto ilst = FindItemList(atoms, stream);
  if (!ilst) return std::unexpected(ilst.error());
  ItemList items;
  if (*ilst) {
    const Atom& list = **ilst;
    atoms.EachChild(list.payload, list.end, [&](const Atom& item) { ReadItem(atoms, item, items); });
  }
  if (atoms.failed()) return std::unexpected(stream.error());
  return items.Take();
}

}  // namespace publisher::embedded

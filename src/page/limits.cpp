#include "page/limits.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>

namespace page {
namespace {

// A value's own allocation with the allocator's overhead; the empty value
// costs nothing beyond the record.
std::size_t Value(const std::string& s) { return s.empty() ? 0 : s.size() + 32; }

// Records sit in vectors that double as they grow; while one grows it holds
// the old and the new array, three slots for each record at the worst.
constexpr std::size_t kSlots = 3;

// "16 MiB", or the exact count for a bound that is not a whole MiB.
std::string Amount(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

std::size_t Held(const Meta& m) {
  return kSlots * sizeof(Meta) + Value(m.Property) + Value(m.Name) + Value(m.ItemProperty) + Value(m.Content);
}

std::size_t Held(const Link& l) {
  return kSlots * sizeof(Link) + Value(l.Rel) + Value(l.Type) + Value(l.ItemProperty) + Value(l.Title) +
         Value(l.HRef) + Value(l.Content);
}

std::size_t Held(const Item& i) {
  // An item is allocated on its own; its parent's vector holds a pointer.
  return sizeof(Item) + 16 + kSlots * sizeof(std::unique_ptr<Item>) + Value(i.ItemID) + Value(i.ItemType) +
         Value(i.ItemProperty);
}

platform::Error ReadTooMuch(const Limits& limits) {
  return platform::MakeError("head not ended within " + Amount(limits.read));
}

platform::Error HeldTooMuch(const Limits& limits) {
  return platform::MakeError("head holds more than " + Amount(limits.held) + " of records");
}

}  // namespace page

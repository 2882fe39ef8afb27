#pragma once

#include <cstddef>

#include "page/page.hpp"
#include "platform/error.hpp"

namespace page {

// What one page may cost before its head ends. Real heads hold a few hundred
// records and stay well under a MiB; the bounds keep a page whose head never
// ends, or holds millions of tags, from taking all memory. The held bound
// leaves room for 200,000 nested items (about 45 MB), and together with the
// read bound keeps a whole run under 100 MB.
struct Limits {
  // Bytes read from the stream, after any content decoding.
  std::size_t read = 16u << 20;
  // Memory taken by the records and items kept, as Held counts it.
  std::size_t held = 48u << 20;
};

// What keeping one record or item takes, in bytes: the record itself, its
// place in the list that holds it, and its values. For an item, its own
// fields only (its records and children are counted as they come).
std::size_t Held(const Meta& meta);
std::size_t Held(const Link& link);
std::size_t Held(const Item& item);

// "head not ended within 16 MiB", for a head longer than limits.read.
platform::Error ReadTooMuch(const Limits& limits);
// "head holds more than 48 MiB of records", for one beyond limits.held.
platform::Error HeldTooMuch(const Limits& limits);

}  // namespace page

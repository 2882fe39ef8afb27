#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Lets a fuzz input of a few KiB stand for a page of megabytes: faults that
// need depth or sheer numbers (items nested 100,000 deep, a head of 100,000
// records) are out of reach of inputs that libFuzzer keeps small.
namespace fuzz {

// The byte 0x01, a count byte c and a segment that runs to the next 0x02 (or
// to the end of the input) stand for the segment written 1 + 4c² times, so
// up to 260,101 times; markers do not nest. Every other byte is kept. The
// result stops growing at `limit` bytes.
inline std::string ExpandRepeats(std::string_view input, std::size_t limit = 2u << 20) {
  std::string out;
  std::size_t i = 0;
  while (i < input.size() && out.size() < limit) {
    if (input[i] != '\x01' || i + 1 == input.size()) {
      out += input[i++];
      continue;
    }
    std::size_t c = static_cast<unsigned char>(input[i + 1]);
    std::size_t start = i + 2;
    std::size_t stop = input.find('\x02', start);
    if (stop == std::string_view::npos) stop = input.size();
    std::string_view segment = input.substr(start, stop - start);
    std::size_t times = 1 + 4 * c * c;
    for (std::size_t k = 0; k < times && !segment.empty() && out.size() < limit; ++k) out += segment;
    i = stop == input.size() ? stop : stop + 1;
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace fuzz

// make_media <dir> <count> [media-bytes] [address-prefix]: writes <count>
// small MP4 files named episode-NNNN-[idNNNN].mp4, each with its media data
// before its tags, as encoders write them. With an address prefix, each
// comment is that prefix and the file's number, a page to fetch.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/mp4_builder.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <dir> <count> [media-bytes]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  int count = std::atoi(argv[2]);
  auto media = static_cast<std::uint32_t>(argc > 3 ? std::atol(argv[3]) : 4096);
  std::string address_prefix = argc > 4 ? argv[4] : "";
  for (int i = 1; i <= count; ++i) {
    std::string content =
        testing_support::Ftyp() + testing_support::MdatHeader(media) + std::string(media, '\x5a') +
        testing_support::Moov({{"\251nam", fmt::format("Episode {}", i)},
                               {"\251ART", "Night Shift"},
                               {"\251day", fmt::format("2023{:02}{:02}", i % 12 + 1, i % 28 + 1)},
                               {"\251cmt", address_prefix.empty() ? fmt::format("Notes for episode {}", i)
                                                                  : fmt::format("{}{}", address_prefix, i)},
                               {"\251too", "make_media"}});
    std::string path = fmt::format("{}/episode-{:04}-[id{:04}].mp4", dir, i, i);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(content.data(), 1, content.size(), f) != content.size() ||
        std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}

// read <file>...: runs the embedded tags source on each file, then prints how
// many records it made and the bytes the process read (/proc/self/io rchar).
#include <fstream>
#include <iostream>
#include <string>

#include "platform/context.hpp"
#include "platform/log.hpp"
#include "publisher/embedded/source.hpp"

int main(int argc, char** argv) {
  platform::DiscardLogger log;
  auto ctx = platform::Context::Background();
  int records = 0;
  for (int i = 1; i < argc; ++i) {
    auto episode = publisher::embedded::EpisodeWithPath(ctx, argv[i], log);
    if (episode) {
      ++records;
    } else {
      std::cerr << argv[i] << ": " << episode.error().Message() << "\n";
    }
  }
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") break;
  }
  std::cout << records << " records, " << value << " bytes read\n";
  return 0;
}

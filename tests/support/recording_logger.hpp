#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"

namespace testing_support {

// Keeps every message it is given, in order.
class RecordingLogger final : public platform::Logger {
 public:
  void Print(std::string_view message) override { lines.emplace_back(message); }
  std::vector<std::string> lines;
};

}  // namespace testing_support

#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"

namespace testing_support {

// Keeps every message it is given, in order. Safe to print to from several
// threads (helpers under -jobs print to it directly); read `lines` once they
// are done.
class RecordingLogger final : public platform::Logger {
 public:
  void Print(std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines.emplace_back(message);
  }
  std::vector<std::string> lines;

 private:
  std::mutex mutex_;
};

}  // namespace testing_support

#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace platform {

// A line logger. Each Print writes one line: a "YYYY/MM/DD HH:MM:SS " header
// in local time, the logger's prefix, the message, and a newline unless the
// message already ends in one.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Print(std::string_view message) = 0;
};

// A logger writing to `out` (not owned) with `prefix` after the header.
class StreamLogger final : public Logger {
 public:
  StreamLogger(std::FILE* out, std::string prefix) : out_(out), prefix_(std::move(prefix)) {}
  void Print(std::string_view message) override;

 private:
  std::FILE* out_;
  std::string prefix_;
};

// Drops every line.
class DiscardLogger final : public Logger {
 public:
  void Print(std::string_view) override {}
};

// The process-wide error logger: standard error, no prefix.
Logger& ErrorLog();

// The line a logger writes for `message` at the given local broken-down
// time, without the trailing newline rule applied twice; exposed for tests.
std::string FormatLine(const std::tm& local, std::string_view prefix, std::string_view message);

}  // namespace platform

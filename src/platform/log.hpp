#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A line logger. Each Print writes one line: a "YYYY/MM/DD HH:MM:SS " header
// in local time, the logger's prefix, the message, and a newline unless the
// message already ends in one.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Print(std::string_view message) = 0;
  // False when every line is dropped unseen: a caller can then skip
  // building lines (quoting, redacting, formatting) that nobody reads.
  virtual bool Enabled() const { return true; }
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
  bool Enabled() const override { return false; }
};

// The process-wide error logger: standard error, no prefix.
Logger& ErrorLog();

// One line a StreamLogger was asked to print while a LineCapture held it.
struct CapturedLine {
  StreamLogger* logger;
  std::string message;
};

// While alive, keeps every line that a StreamLogger prints on the creating
// thread, in order, instead of writing it: work done on a helper thread can
// have its lines (its own, and those of shared code such as the HTTP client)
// shown together later, in the order the user expects. Captures nest; the
// innermost one on a thread takes the lines.
class LineCapture {
 public:
  LineCapture();
  ~LineCapture();
  LineCapture(const LineCapture&) = delete;
  LineCapture& operator=(const LineCapture&) = delete;

  // The lines kept so far; the capture goes on empty.
  std::vector<CapturedLine> Take();

 private:
  friend class StreamLogger;
  LineCapture* outer_;
  std::vector<CapturedLine> lines_;
};

// Prints the lines, each on its logger, stamped with the current time.
void Replay(const std::vector<CapturedLine>& lines);

// The line a logger writes for `message` at the given local broken-down
// time, without the trailing newline rule applied twice; exposed for tests.
std::string FormatLine(const std::tm& local, std::string_view prefix, std::string_view message);

}  // namespace platform

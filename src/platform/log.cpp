/*
 * Formats and writes log lines unless a LineCapture is alive on the calling thread. Each capture
 * links itself in front of a thread-local chain when built and restores the outer one when
 * destroyed, so captures must end in the reverse order of creation. While one is active,
 * StreamLogger::Print only records the message with its logger; Replay later prints each through
 * that logger at the time of replay.
 */
#include "platform/log.hpp"

#include <ctime>
#include <utility>

namespace platform {

std::string FormatLine(const std::tm& t, std::string_view prefix, std::string_view message) {
  char head[64];
  // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 0 prints as "01".
  std::snprintf(head, sizeof head, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string line = head;
  line += prefix;
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

namespace {
thread_local LineCapture* capture = nullptr;
}  // namespace

LineCapture::LineCapture() : outer_(capture) { capture = this; }
LineCapture::~LineCapture() { capture = outer_; }

std::vector<CapturedLine> LineCapture::Take() { return std::exchange(lines_, {}); }

void Replay(const std::vector<CapturedLine>& lines) {
  for (const auto& line : lines) line.logger->Print(line.message);
}

void StreamLogger::Print(std::string_view message) {
  if (capture != nullptr) {
    // Captured lines keep no time: the header is stamped when Replay prints them.
    capture->lines_.push_back({this, std::string(message)});
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = FormatLine(local, prefix_, message);
  // One write per line keeps lines whole when stdout and stderr share a file.
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

Logger& ErrorLog() {
  static StreamLogger log(stderr, "");
  return log;
}

}  // namespace platform

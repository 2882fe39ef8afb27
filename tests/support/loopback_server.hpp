#pragma once

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace testing_support {

// A cpp-httplib server on an ephemeral 127.0.0.1 port, answering from a
// thread of its own from Start() until Stop() or destruction. Handlers are
// registered through server() or ->, before or after Start().
class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds and serves; false when no port could be bound. Returns once the
  // accept loop runs, so that Stop() always reaches it.
  bool Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

  // Stops serving and waits for the thread; a no-op when not serving.
  void Stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& server() { return server_; }
  httplib::Server* operator->() { return &server_; }
  int port() const { return port_; }

  // "http://127.0.0.1:<port><path>"
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// The current time as an HTTP Date header value (IMF-fixdate).
inline std::string HTTPDateNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

}  // namespace testing_support

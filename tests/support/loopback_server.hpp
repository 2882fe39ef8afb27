#pragma once

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

// How a server treats a connection after answering a request.
enum class Connections {
  kept,              // open for more requests, as httplib keeps them
  one_request_each,  // closed, so that stopping never waits for an idle one
};

// A cpp-httplib server (an httplib::SSLServer too) on an ephemeral
// 127.0.0.1 port, answering from a thread of its own from Start() until
// Stop() or destruction. Handlers are registered through server() or ->,
// before or after Start().
class LoopbackServer {
 public:
  explicit LoopbackServer(Connections connections = Connections::kept,
                          std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    if (connections == Connections::one_request_each) {
      server_->set_keep_alive_max_count(1);
      server_->set_tcp_nodelay(true);
    }
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds and serves; false when no port could be bound. Returns once the
  // accept loop runs, so that Stop() always reaches it.
  bool Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }

  // Stops serving and waits for the thread and every connection handler; a
  // no-op when not serving.
  void Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

  httplib::Server& server() { return *server_; }
  httplib::Server* operator->() { return server_.get(); }
  int port() const { return port_; }

  // "<scheme>://127.0.0.1:<port><path>"
  std::string URL(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// A time as an HTTP Date header value (IMF-fixdate).
inline std::string HTTPDate(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

inline std::string HTTPDateNow() { return HTTPDate(std::chrono::system_clock::now()); }

}  // namespace testing_support

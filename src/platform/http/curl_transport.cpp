#include "platform/http/curl_transport.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/http/curl_error.hpp"
#include "platform/http/curl_library.hpp"
#include "platform/http/url.hpp"
#include "platform/text/ascii.hpp"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Unread bytes a transfer may hold before curl is told to pause it: enough
// for a parser's reads, small enough that an abandoned body costs little.
constexpr std::size_t kPauseAt = 16 * 1024;
// How often a waiting transfer looks at its context and its time limits.
constexpr milliseconds kPollSlice{100};

std::string Duration(milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  return false;
}

// Header lines end in CR LF, and some servers pad them with other blanks.
std::string_view TrimBlanks(std::string_view s) { return text::Trim(s, text::kASCIISpace); }

// The process's one multi handle: every transfer runs on it, so connections
// (and HTTP/2 sessions) are pooled across requests, transports and threads.
//
// curl lets only one thread at a time use a multi handle. Whichever thread
// waits for its transfer drives the handle for all of them, holding `mu`;
// the transfers' state is guarded by the same mutex, so curl's callbacks
// (which run inside the driving calls) need no locking of their own. Only
// the wait for socket activity happens without the mutex, with `polling`
// set: meanwhile no other thread touches the handle (see Claim), and the
// others wait on `changed` for the poller's next round.
struct Engine {
  const CurlLibrary* curl = nullptr;
  CURLM* multi = nullptr;
  long max_host_connections = 0;

  std::mutex mu;
  std::condition_variable changed;
  bool polling = false;
  int claimants = 0;  // threads in Claim; no new wait starts while there are any

  // With more than two connections allowed per host, only two transfers
  // per host at a time may leave their connection in the pool; the others
  // use a connection of their own and close it, so no more than two
  // connections per host ever sit idle. Hosts seen speaking HTTP/2 or
  // later share one connection anyway and are left alone.
  std::map<std::string, int> pooled_in_use;
  std::set<std::string> multiplexed;

  // Makes the handle free for the caller, who holds `mu`: a thread waiting
  // for socket activity is woken and its wait is let finish.
  void Claim(std::unique_lock<std::mutex>& lock) {
    if (!polling) return;
    ++claimants;
    while (polling) {
      curl->multi_wakeup(multi);
      changed.wait(lock);
    }
    --claimants;
    changed.notify_all();
  }
};

Result<Engine*> GetEngine(const std::string& soname, long max_host_connections) {
  // Never destroyed: bodies and pooled connections may outlive static
  // destruction, and the process ends without tearing the pool down.
  static auto* engines = new std::map<std::string, std::unique_ptr<Engine>>;
  static std::mutex engines_mu;
  std::lock_guard engines_lock(engines_mu);
  Engine* engine = nullptr;
  if (auto it = engines->find(soname); it != engines->end()) {
    engine = it->second.get();
  } else {
    auto curl = LoadCurlLibrary(soname);
    if (!curl) return std::unexpected(curl.error());
    CURLM* multi = (*curl)->multi_init();
    if (multi == nullptr) return Fail("curl: cannot create a transfer pool");
    (*curl)->multi_setopt(multi, CURLMOPT_MAXCONNECTS, 100L);
    (*curl)->multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    auto made = std::make_unique<Engine>();
    made->curl = *curl;
    made->multi = multi;
    engine = engines->emplace(soname, std::move(made)).first->second.get();
  }
  // The pool serves every transport: it allows what the most demanding one asks.
  if (max_host_connections > engine->max_host_connections) {
    std::unique_lock lock(engine->mu);
    engine->Claim(lock);
    engine->curl->multi_setopt(engine->multi, CURLMOPT_MAX_HOST_CONNECTIONS, max_host_connections);
    engine->max_host_connections = max_host_connections;
  }
  return engine;
}

// One request and its response, from the moment it is handed to curl until
// the body is closed. Lives at a fixed address: curl holds pointers to it.
class Transfer {
 public:
  Transfer(Engine* engine, const CurlOptions& options, const Request& request, URLParts parts)
      : engine_(engine),
        curl_(*engine->curl),
        options_(options),
        ctx_(request.ctx),
        parts_(std::move(parts)) {}
  ~Transfer() { Close(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Status Start(const Request& request, const ProxySettings& proxy);
  // Waits until the final response's header block has arrived.
  Status AwaitHeaders() {
    std::unique_lock lock(engine_->mu);
    return Await(lock, [this] { return headers_done_; });
  }
  Result<std::size_t> Read(std::span<char> buf);
  bool AtEnd(std::chrono::milliseconds patience);
  void Close();

  int status() const { return status_; }
  std::string reason() const { return reason_; }
  Headers headers() const { return headers_; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static int OnPrereq(void* self, char*, char*, int, int);
  static int OnSocket(void* self, curl_socket_t fd, curlsocktype purpose);
  template <class Ready>
  Status Await(std::unique_lock<std::mutex>& lock, Ready ready);
  // Waits up to `wait` for socket activity on any transfer, without the
  // mutex; the caller holds it and the handle is free.
  void Poll(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait);
  void Drive();
  void Finish(CURLcode code);
  void Abort(std::unique_lock<std::mutex>& lock, Error error);
  // Takes the transfer off the handle and frees it; the caller holds the
  // mutex and the handle is free.
  void Release();
  std::optional<Error> CheckTimeLimits(Clock::time_point wait_start);

  Engine* engine_;
  const CurlLibrary& curl_;
  CurlOptions options_;
  Context ctx_;
  URLParts parts_;
  CURL* easy_ = nullptr;
  std::string host_key_;  // "" unless counted in Engine::pooled_in_use
  curl_slist* request_headers_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  Clock::time_point started_;
  Clock::time_point last_byte_;
  bool connection_ready_ = false;
  std::vector<curl_socket_t> sockets_;  // opened for this transfer, maybe still connecting
  std::optional<Clock::time_point> tcp_connected_;

  int status_ = 0;
  std::string reason_;
  Headers headers_;
  std::optional<std::pair<std::string, std::string>> field_;  // not yet added: may be continued
  bool headers_done_ = false;

  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  bool paused_ = false;
  bool finished_ = false;
  std::optional<Error> failure_;
};

Status Transfer::Start(const Request& request, const ProxySettings& proxy) {
  easy_ = curl_.easy_init();
  if (easy_ == nullptr) return Fail("curl: cannot create a transfer");
  std::string url = EscapeInvalidBytes(request.url);
  auto set = [&](CURLoption option, auto value) { curl_.easy_setopt(easy_, option, value); };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  long keep_alive = std::max(1L, static_cast<long>(options_.tcp_keep_alive.count() / 1000));
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, keep_alive);
  set(CURLOPT_TCP_KEEPINTVL, keep_alive);
  set(CURLOPT_MAXAGE_CONN, 90L);
  if (!options_.ca_file.empty()) set(CURLOPT_CAINFO, options_.ca_file.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // libcurl reads only the lower-case http_proxy itself; the proxy is chosen
  // here and always set, so that its own environment lookup never applies.
  std::string proxy_url;
  if (!IsLoopback(parts_.host)) proxy_url = parts_.scheme == "https" ? proxy.https_proxy : proxy.http_proxy;
  set(CURLOPT_PROXY, proxy_url.c_str());
  if (!proxy_url.empty()) set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());

  if (request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A caller that asks for an encoding itself wants the encoded bytes.
  if (!request.headers.Has("Accept-Encoding")) set(CURLOPT_ACCEPT_ENCODING, "");
  if (!request.headers.Has("User-Agent") && !options_.user_agent.empty())
    set(CURLOPT_USERAGENT, options_.user_agent.c_str());
  for (const auto& [name, value] : request.headers.Entries()) {
    // "Name;" is curl's way of sending a field with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_.slist_append(request_headers_, line.c_str());
    if (next == nullptr) return Fail("curl: out of memory");
    request_headers_ = next;
  }
  if (request_headers_ != nullptr) set(CURLOPT_HTTPHEADER, request_headers_);
  // Several transfers at once may wait for an HTTP/2 connection being made
  // rather than each open one of its own. Plain http is never HTTP/2 here,
  // and there curl would wait for the first response to learn it.
  if (options_.max_host_connections > 2 && parts_.scheme == "https") set(CURLOPT_PIPEWAIT, 1L);

  set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_PREREQFUNCTION, &Transfer::OnPrereq);
  set(CURLOPT_PREREQDATA, static_cast<void*>(this));
  set(CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocket);
  set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));

  std::unique_lock lock(engine_->mu);
  if (options_.max_host_connections > 2) {
    std::string key = parts_.scheme + "://" + parts_.host + ":" + parts_.port;
    if (!engine_->multiplexed.contains(key)) {
      int& pooled = engine_->pooled_in_use[key];
      if (pooled < 2) {
        ++pooled;
        host_key_ = key;
      } else {
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
      }
    }
  }
  engine_->Claim(lock);
  if (CURLMcode rc = curl_.multi_add_handle(engine_->multi, easy_); rc != CURLM_OK) {
    curl_.easy_cleanup(easy_);
    easy_ = nullptr;
    if (!host_key_.empty()) --engine_->pooled_in_use[std::exchange(host_key_, "")];
    return Fail("curl: cannot start the transfer");
  }
  started_ = last_byte_ = Clock::now();
  return {};
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  std::size_t n = size * count;
  t->last_byte_ = Clock::now();
  // Trailers of a chunked body come this way too; they are not headers.
  if (t->headers_done_) return n;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new block: an interim 1xx answer is followed by the final one.
    t->headers_ = Headers{};
    t->field_.reset();
    t->reason_.clear();
    std::string_view rest =
        line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' '));
    std::string status_and_reason(TrimBlanks(rest));
    t->status_ = std::atoi(status_and_reason.c_str());
    auto space = status_and_reason.find(' ');
    if (space != std::string::npos)
      t->reason_ = TrimBlanks(std::string_view(status_and_reason).substr(space));
    return n;
  }
  std::string text(TrimBlanks(line));
  if ((line.front() == ' ' || line.front() == '\t') && t->field_ && !text.empty()) {
    // An obsolete folded continuation of the previous field.
    t->field_->second += " " + text;
    return n;
  }
  if (t->field_) t->headers_.Add(std::move(t->field_->first), std::move(t->field_->second));
  t->field_.reset();
  if (text.empty()) {
    if (t->status_ >= 200) {
      t->headers_done_ = true;
      if (!t->host_key_.empty()) {
        long version = 0;
        t->curl_.easy_getinfo(t->easy_, CURLINFO_HTTP_VERSION, &version);
        if (version >= CURL_HTTP_VERSION_2_0) t->engine_->multiplexed.insert(t->host_key_);
      }
    }
    return n;
  }
  auto colon = text.find(':');
  if (colon == std::string::npos) return n;
  t->field_.emplace(TrimBlanks(std::string_view(text).substr(0, colon)),
                    TrimBlanks(std::string_view(text).substr(colon + 1)));
  return n;
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  std::size_t n = size * count;
  // Holding back a full buffer makes curl stop reading the socket, so the
  // transfer goes no further than the reader asks.
  if (t->buffer_.size() - t->buffer_pos_ >= kPauseAt) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t->buffer_pos_ == t->buffer_.size()) {
    t->buffer_.clear();
    t->buffer_pos_ = 0;
  }
  t->buffer_.append(data, n);
  t->last_byte_ = Clock::now();
  return n;
}

int Transfer::OnPrereq(void* self, char*, char*, int, int) {
  static_cast<Transfer*>(self)->connection_ready_ = true;
  return CURL_PREREQFUNC_OK;
}

int Transfer::OnSocket(void* self, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(self)->sockets_.push_back(fd);
  return CURL_SOCKOPT_OK;
}

void Transfer::Drive() {
  int running = 0;
  curl_.multi_perform(engine_->multi, &running);
  int queued = 0;
  while (CURLMsg* msg = curl_.multi_info_read(engine_->multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    curl_.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
    // The message may belong to another transfer that shares the pool.
    static_cast<Transfer*>(owner)->Finish(msg->data.result);
  }
}

void Transfer::Finish(CURLcode code) {
  if (code != CURLE_OK) {
    CurlFailure f;
    f.code = code;
    f.detail = error_buffer_;
    f.host = parts_.host;
    f.in_headers = !headers_done_;
    f.port = !parts_.port.empty() ? parts_.port : parts_.scheme == "https" ? "443" : "80";
    curl_.easy_getinfo(easy_, CURLINFO_OS_ERRNO, &f.os_errno);
    curl_.easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &f.verify_result);
    char* ip = nullptr;
    long port = 0;
    curl_.easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &ip);
    curl_.easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &port);
    if (ip != nullptr && *ip != '\0' && port != 0) {
      std::string host = ip;
      f.address =
          (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
    failure_ = DescribeCurlFailure(f, curl_);
    // While a transfer is paused curl keeps what its decoders still make,
    // up to 64 MiB; a body compressed twice over can make more than that
    // from one read, and curl then reports running out of memory.
    if (code == CURLE_OUT_OF_MEMORY && paused_) {
      failure_ = MakeError("content decoding: the body inflates by more than 64 MiB at once");
    }
  }
  finished_ = true;
  Release();
}

void Transfer::Release() {
  if (easy_ != nullptr) {
    curl_.multi_remove_handle(engine_->multi, easy_);
    curl_.easy_cleanup(easy_);
    easy_ = nullptr;
  }
  if (!host_key_.empty()) --engine_->pooled_in_use[std::exchange(host_key_, "")];
}

void Transfer::Abort(std::unique_lock<std::mutex>& lock, Error error) {
  failure_ = std::move(error);
  finished_ = true;
  engine_->Claim(lock);
  Release();
}

std::optional<Error> Transfer::CheckTimeLimits(Clock::time_point wait_start) {
  auto now = Clock::now();
  // Time spent while the reader was busy elsewhere does not count: only
  // waiting without a byte arriving does.
  if (now - std::max(last_byte_, wait_start) >= options_.stall_timeout) {
    return MakeError("timeout: no data received for " + Duration(options_.stall_timeout));
  }
  if (now - started_ >= options_.attempt_timeout) {
    return MakeError("timeout: response not complete after " + Duration(options_.attempt_timeout));
  }
  // curl's connect time-out covers the TLS handshake as well, and curl tells
  // nothing about a connection until it is fully set up; so the handshake's
  // own, shorter bound starts when one of the transfer's sockets is seen
  // connected.
  if (parts_.scheme == "https" && !connection_ready_ && easy_ != nullptr) {
    if (!tcp_connected_) {
      for (curl_socket_t fd : sockets_) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) tcp_connected_ = now;
      }
    }
    if (tcp_connected_ && now - *tcp_connected_ >= options_.tls_handshake_timeout) {
      return MakeError("tls: handshake timeout after " + Duration(options_.tls_handshake_timeout));
    }
  }
  return std::nullopt;
}

void Transfer::Poll(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
  if (engine_->claimants > 0) {
    // Threads that want the handle for a moment (to start, resume or end a
    // transfer) have it first; otherwise a waiting thread, woken by them,
    // would start its next wait before they could ever take the mutex.
    engine_->changed.wait_for(lock, wait);
    return;
  }
  engine_->polling = true;
  lock.unlock();
  curl_.multi_poll(engine_->multi, nullptr, 0, static_cast<int>(std::max<long long>(wait.count(), 1)),
                   nullptr);
  lock.lock();
  engine_->polling = false;
  engine_->changed.notify_all();
}

template <class Ready>
Status Transfer::Await(std::unique_lock<std::mutex>& lock, Ready ready) {
  auto wait_start = Clock::now();
  for (;;) {
    if (ready()) return {};
    if (failure_) return std::unexpected(*failure_);
    if (finished_) return {};
    if (ctx_.Done()) {
      Abort(lock, ctx_.Err());
      return std::unexpected(*failure_);
    }
    if (engine_->polling) {
      // Another thread is waiting on the handle; its next round serves this
      // transfer too.
      if (auto error = CheckTimeLimits(wait_start)) {
        Abort(lock, std::move(*error));
        return std::unexpected(*failure_);
      }
      engine_->changed.wait_for(lock, kPollSlice);
      continue;
    }
    Drive();
    // What arrived may be for transfers whose threads are waiting.
    engine_->changed.notify_all();
    if (ready()) return {};
    if (failure_) return std::unexpected(*failure_);
    if (finished_) return {};
    if (auto error = CheckTimeLimits(wait_start)) {
      Abort(lock, std::move(*error));
      return std::unexpected(*failure_);
    }
    Poll(lock, kPollSlice);
  }
}

Result<std::size_t> Transfer::Read(std::span<char> buf) {
  if (buf.empty()) return 0;
  std::unique_lock lock(engine_->mu);
  auto status = Await(lock, [this] { return buffer_pos_ < buffer_.size(); });
  if (!status) return std::unexpected(status.error());
  if (buffer_pos_ == buffer_.size()) {
    if (failure_) return std::unexpected(*failure_);
    if (!finished_) return Fail("read from a closed body");
    return 0;
  }
  std::size_t n = std::min(buf.size(), buffer_.size() - buffer_pos_);
  std::memcpy(buf.data(), buffer_.data() + buffer_pos_, n);
  buffer_pos_ += n;
  if (paused_ && buffer_pos_ == buffer_.size() && easy_ != nullptr) {
    paused_ = false;
    engine_->Claim(lock);
    // Unpausing may hand over held-back data at once, through OnWrite.
    curl_.easy_pause(easy_, CURLPAUSE_CONT);
  }
  return n;
}

bool Transfer::AtEnd(std::chrono::milliseconds patience) {
  // The last bytes and the end of the transfer often arrive together, but a
  // chunked body's terminator can follow a moment later.
  std::unique_lock lock(engine_->mu);
  auto deadline = Clock::now() + patience;
  for (;;) {
    if (buffer_pos_ < buffer_.size() || failure_) return false;
    if (finished_) return true;
    if (easy_ == nullptr || paused_ || ctx_.Done()) return false;
    if (engine_->polling) {
      if (Clock::now() >= deadline) return false;
      engine_->changed.wait_until(lock, std::min(deadline, Clock::now() + kPollSlice));
      continue;
    }
    Drive();
    engine_->changed.notify_all();
    if (buffer_pos_ < buffer_.size() || failure_) return false;
    if (finished_) return true;
    auto now = Clock::now();
    if (now >= deadline) return false;
    Poll(lock, std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), kPollSlice));
  }
}

void Transfer::Close() {
  // Removing an unfinished transfer drops its connection: the rest of the
  // body is not downloaded.
  std::unique_lock lock(engine_->mu);
  engine_->Claim(lock);
  Release();
  if (request_headers_ != nullptr) {
    curl_.slist_free_all(request_headers_);
    request_headers_ = nullptr;
  }
  if (!finished_) {
    finished_ = true;
    failure_ = MakeError("read on closed response body");
  }
  buffer_.clear();
  buffer_pos_ = 0;
}

class CurlBody final : public io::ReadCloser {
 public:
  explicit CurlBody(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
  ~CurlBody() override { Close(); }
  Result<std::size_t> Read(std::span<char> buf) override {
    if (!transfer_) return Fail("read on closed response body");
    return transfer_->Read(buf);
  }
  bool AtEnd(std::chrono::milliseconds patience) override { return transfer_ && transfer_->AtEnd(patience); }
  void Close() override { transfer_.reset(); }

 private:
  std::unique_ptr<Transfer> transfer_;
};

class CurlTransport final : public Transport {
 public:
  CurlTransport(CurlOptions options, ProxySettings proxy)
      : options_(std::move(options)), proxy_(std::move(proxy)) {}

  Result<Response> RoundTrip(const Request& request) override {
    auto parts = ParseURL(request.url);
    if (!parts) return std::unexpected(parts.error());
    if (parts->scheme != "http" && parts->scheme != "https") {
      return Fail("unsupported protocol scheme \"" + parts->scheme + "\"", ErrorKind::unsupported_protocol);
    }
    if (parts->host.empty()) return Fail("no host in request URL");
    if (request.ctx.Done()) return std::unexpected(request.ctx.Err());
    auto engine = GetEngine(options_.library, options_.max_host_connections);
    if (!engine) return std::unexpected(engine.error());

    auto transfer = std::make_unique<Transfer>(*engine, options_, request, *parts);
    if (auto st = transfer->Start(request, proxy_); !st) return std::unexpected(st.error());
    if (auto st = transfer->AwaitHeaders(); !st) return std::unexpected(st.error());
    if (transfer->status() == 0) return Fail("malformed HTTP response: no status line");

    Response response;
    response.status = transfer->status();
    response.reason = transfer->reason();
    response.headers = transfer->headers();
    response.url = request.url;
    // The body has been decoded, so the fields that describe the encoded
    // form no longer apply.
    std::string encoding = response.headers.Get("Content-Encoding");
    if (!request.headers.Has("Accept-Encoding") && !encoding.empty() && encoding != "identity" &&
        request.method != "HEAD") {
      response.headers.Del("Content-Encoding");
      response.headers.Del("Content-Length");
    }
    response.body = std::make_unique<CurlBody>(std::move(transfer));
    return response;
  }

 private:
  CurlOptions options_;
  ProxySettings proxy_;
};

}  // namespace

ProxySettings ProxyFromEnvironment() {
  return ProxySettings{Env("HTTP_PROXY", "http_proxy"), Env("HTTPS_PROXY", "https_proxy"),
                       Env("NO_PROXY", "no_proxy")};
}

std::shared_ptr<Transport> NewCurlTransport(CurlOptions options) {
  ProxySettings proxy = options.proxy ? *options.proxy : ProxyFromEnvironment();
  return std::make_shared<CurlTransport>(std::move(options), std::move(proxy));
}

}  // namespace platform::http

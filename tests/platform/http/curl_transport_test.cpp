#include "platform/http/curl_transport.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"

namespace platform::http {
namespace {

using testing_support::Connections;
using testing_support::LoopbackServer;
using testing_support::RawServer;
using namespace std::chrono_literals;

CurlOptions TestOptions() {
  CurlOptions options;
  options.proxy = ProxySettings{};
  options.stall_timeout = 1s;
  return options;
}

Result<Response> Fetch(const std::string& url, CurlOptions options = TestOptions(),
                       Context ctx = Context::Background()) {
  auto request = NewRequest(ctx, "GET", url);
  if (!request) return std::unexpected(request.error());
  return Client(NewCurlTransport(std::move(options))).Do(*request);
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(CurlTransport, GivesStatusHeadersAndBody) {
  LoopbackServer server{Connections::one_request_each};
  server->Get("/page", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Echo", req.get_header_value("X-Custom"));
    res.set_header("Set-Cookie", "a=1");
    res.set_header("Set-Cookie", "b=2");
    res.set_content("<html>hello</html>", "text/html");
  });
  server.Start();

  auto request = NewRequest(Context::Background(), "GET", server.URL("/page"));
  request->headers.Add("X-Custom", "sent along");
  auto response = Client(NewCurlTransport(TestOptions())).Do(*request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->reason, "Created");
  EXPECT_EQ(response->url, server.URL("/page"));
  EXPECT_EQ(response->headers.Get("x-echo"), "sent along");
  EXPECT_EQ(response->headers.Get("CONTENT-TYPE"), "text/html");
  EXPECT_EQ(response->headers.Values("set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(io::ReadAll(*response->body).value(), "<html>hello</html>");
}

TEST(CurlTransport, StreamsALargeBodyInSmallReads) {
  const std::string body = Pattern(3 * 1024 * 1024 + 17);
  LoopbackServer server{Connections::one_request_each};
  server->Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server.Start();

  auto response = Fetch(server.URL("/big"));
  ASSERT_TRUE(response) << response.error().message;
  std::string got;
  char buf[1000];
  for (;;) {
    auto n = response->body->Read(buf);
    ASSERT_TRUE(n) << n.error().message;
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_TRUE(got == body) << "got " << got.size() << " bytes";
}

TEST(CurlTransport, ClosingEarlyStopsTheDownload) {
  constexpr std::size_t kSize = 50 * 1024 * 1024;
  std::atomic<std::size_t> written{0};
  LoopbackServer server{Connections::one_request_each};
  server->Get("/huge", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kSize, "application/octet-stream",
                             [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::string chunk(std::min<std::size_t>(length, 64 * 1024), 'x');
                               if (offset == 0) chunk.replace(0, 14, "<head></head>\n");
                               if (!sink.write(chunk.data(), chunk.size())) return false;
                               written += chunk.size();
                               return true;
                             });
  });
  server.Start();

  auto response = Fetch(server.URL("/huge"));
  ASSERT_TRUE(response) << response.error().message;
  char buf[1024];
  ASSERT_TRUE(response->body->Read(buf));
  response->body->Close();
  server.Stop();
  // What the kernel buffers on both ends of the loopback connection at most;
  // far below the whole body.
  EXPECT_LT(written.load(), kSize / 5);
}

TEST(CurlTransport, ReusesTheConnection) {
  std::vector<int> ports;
  LoopbackServer server{Connections::one_request_each};
  server->Get("/", [&](const httplib::Request& req, httplib::Response& res) {
    ports.push_back(req.remote_port);
    res.set_content("ok", "text/plain");
  });
  server->set_keep_alive_max_count(2);
  server.Start();
  for (int i = 0; i < 2; ++i) {
    auto response = Fetch(server.URL("/"));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(io::ReadAll(*response->body).value(), "ok");
  }
  server.Stop();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], ports[1]);
}

// Client sockets of this process connected to `port` and still open.
int EstablishedTo(int port) {
  std::ifstream tcp("/proc/self/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the column names
  int count = 0;
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    int remote_port = std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16);
    if (remote_port == port && state == "01") ++count;
  }
  return count;
}

TEST(CurlTransport, ServesSeveralThreadsAtOnceAndKeepsTwoConnectionsPerHost) {
  // Each request is held until all six have arrived, so the fetches only
  // end if they run at the same time; their bodies (large enough to pause
  // and resume their transfers) must not mix.
  constexpr int kThreads = 6;
  std::mutex mu;
  std::condition_variable all_in;
  int arrived = 0;
  LoopbackServer server;
  server->Get(R"(/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    ++arrived;
    all_in.notify_all();
    bool together = all_in.wait_for(lock, 20s, [&] { return arrived >= kThreads; });
    res.set_content(together ? Pattern(200000) + req.matches[1].str() : "alone", "text/plain");
  });
  server->set_keep_alive_timeout(1);  // stopping waits for the pooled connections
  server.Start();

  CurlOptions options = TestOptions();
  options.stall_timeout = 30s;
  options.max_host_connections = 8;
  auto transport = NewCurlTransport(options);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto request = NewRequest(Context::Background(), "GET", server.URL("/" + std::to_string(i)));
      auto response = Client(transport).Do(*request);
      if (!response) {
        got[i] = response.error().message;
        return;
      }
      std::string body;
      char buf[777];  // odd reads, so that pausing and resuming interleave
      for (;;) {
        auto n = response->body->Read(buf);
        if (!n || *n == 0) break;
        body.append(buf, *n);
      }
      got[i] = body;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(got[i] == Pattern(200000) + std::to_string(i)) << got[i].substr(0, 100);
  }
  // Six connections were open at once; only two stay for reuse.
  EXPECT_LE(EstablishedTo(server.port()), 2);
}

TEST(CurlTransport, DecompressesTransparently) {
  const std::string page = "<html><head><title>" + Pattern(20000) + "</title></head></html>";
  LoopbackServer server{Connections::one_request_each};
  server->Get("/gz", [&](const httplib::Request& req, httplib::Response& res) {
    ASSERT_NE(req.get_header_value("Accept-Encoding").find("gzip"), std::string::npos);
    res.set_header("Content-Encoding", "gzip");
    res.set_content(Gzip(page), "application/octet-stream");
  });
  server.Start();
  auto response = Fetch(server.URL("/gz"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_FALSE(response->headers.Has("Content-Encoding"));
  EXPECT_FALSE(response->headers.Has("Content-Length"));
  // Read exactly the page: the end must be known without a further read,
  // so a cache can keep a page whose reader stops at its last byte.
  std::string got(page.size() + 100, '\0');
  std::size_t total = 0;
  while (total < page.size()) {
    auto n = response->body->Read(std::span<char>(got.data() + total, got.size() - total));
    ASSERT_TRUE(n && *n > 0);
    total += *n;
  }
  got.resize(total);
  EXPECT_TRUE(got == page);
  EXPECT_TRUE(response->body->AtEnd(std::chrono::milliseconds(500)));
}

TEST(CurlTransport, BodyCompressedTwiceOverEndsWithAClearError) {
  // 200 MiB of a head's blanks, compressed twice: a few hundred bytes on
  // the wire, which curl would inflate at once while the reader waits.
  std::string inner;
  {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string start = "<html><head>", block(1 << 20, ' ');
    std::string out(1 << 20, '\0');
    for (int i = 0; i <= 200; ++i) {
      std::string& in = i == 0 ? start : block;
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = i < 200 ? static_cast<uInt>(in.size()) : 0;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, i < 200 ? Z_NO_FLUSH : Z_FINISH);
        inner.append(out.data(), out.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  const std::string body = Gzip(inner);
  LoopbackServer server{Connections::one_request_each};
  server->Get("/twice", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip, gzip");
    res.set_content(body, "text/html");
  });
  server.Start();
  auto response = Fetch(server.URL("/twice"));
  ASSERT_TRUE(response) << response.error().message;
  char buf[4096];
  std::string error;
  for (std::size_t read = 0; read < (300u << 20);) {
    auto n = response->body->Read(buf);
    if (!n) {
      error = n.error().message;
      break;
    }
    if (*n == 0) break;
    read += *n;
  }
  EXPECT_EQ(error, "content decoding: the body inflates by more than 64 MiB at once");
}

TEST(CurlTransport, FollowsRedirectsThroughTheClient) {
  LoopbackServer server{Connections::one_request_each};
  server->Get("/a",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("b/../c?x=1", 302); });
  server->Get("/c", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.URL("/final"), 301);
  });
  server->Get("/final",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("end", "text/plain"); });
  server->Get("/loop",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  server->Get("/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  server.Start();

  auto response = Fetch(server.URL("/a"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->url, server.URL("/final"));
  EXPECT_EQ(io::ReadAll(*response->body).value(), "end");

  auto loop = Fetch(server.URL("/loop"));
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message, "Get \"" + server.URL("/loop") + "\": stopped after 10 redirects");
  EXPECT_TRUE(Is(loop.error(), ErrorKind::too_many_redirects));

  auto file = Fetch(server.URL("/file"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, R"(Get "file:///etc/passwd": unsupported protocol scheme "file")");
  EXPECT_TRUE(Is(file.error(), ErrorKind::unsupported_protocol));
}

TEST(CurlTransport, ReportsFailuresBeforeTheResponse) {
  RawServer silent([](int fd) { RawServer::WaitForClose(fd); });
  RawServer nothing([](int fd) { RawServer::ReadRequest(fd); });
  int unused = testing_support::UnusedPort();
  std::string refused = "http://127.0.0.1:" + std::to_string(unused) + "/";

  CurlOptions quick_tls = TestOptions();
  quick_tls.stall_timeout = 5s;
  quick_tls.tls_handshake_timeout = 500ms;
  CurlOptions missing_library = TestOptions();
  missing_library.library = "libcurl-missing.so.4";

  struct Case {
    std::string name;
    std::string url;
    CurlOptions options;
    std::string error;
  } cases[] = {
      {"refused", refused, TestOptions(),
       "Get \"" + refused + "\": dial tcp 127.0.0.1:" + std::to_string(unused) + ": connection refused"},
      {"no answer", silent.URL("/"), TestOptions(),
       "Get \"" + silent.URL("/") + "\": timeout: no data received for 1s"},
      {"closed without answer", nothing.URL("/"), TestOptions(),
       "Get \"" + nothing.URL("/") + "\": EOF: empty reply from server"},
      {"no TLS handshake", silent.URL("/", "https"), quick_tls,
       "Get \"" + silent.URL("/", "https") + "\": tls: handshake timeout after 500ms"},
      {"library missing", refused, missing_library,
       "Get \"" + refused +
           "\": load libcurl-missing.so.4: libcurl-missing.so.4: cannot open shared object file: No such "
           "file "
           "or directory"},
      {"scheme", "ftp://127.0.0.1/x", TestOptions(),
       R"(Get "ftp://127.0.0.1/x": unsupported protocol scheme "ftp")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = Fetch(c.url, c.options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message, c.error);
  }
}

TEST(CurlTransport, ReportsFailuresInTheBodyAsReadErrors) {
  auto head = [](int fd) {
    RawServer::ReadRequest(fd);
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'));
  };
  RawServer reset([&](int fd) {
    head(fd);
    ::usleep(100'000);
    linger hard{1, 0};  // closing now sends a reset
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  });
  RawServer short_body([&](int fd) { head(fd); });
  RawServer stalled([&](int fd) {
    head(fd);
    RawServer::WaitForClose(fd);
  });

  struct Case {
    std::string name;
    std::string url;
    std::string error;
  } cases[] = {
      {"reset", reset.URL("/"),
       "read tcp 127.0.0.1:" + std::to_string(reset.port()) + ": connection reset by peer"},
      {"short", short_body.URL("/"), "unexpected EOF: transfer closed with 99000 bytes remaining to read"},
      {"stalled", stalled.URL("/"), "timeout: no data received for 1s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = Fetch(c.url);
    ASSERT_TRUE(response) << response.error().message;
    auto body = io::ReadAll(*response->body);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message, c.error);
  }
}

// A server that keeps the idle timer happy by sending one byte every 200 ms,
// first of its header block, then of an endless body.
TEST(CurlTransport, BoundsTheWholeAttemptAgainstATricklingServer) {
  auto trickle = [](int fd, const std::string& text) {
    for (char c : text) {
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
      ::usleep(200'000);
    }
    return true;
  };
  // curl hands over the header block line by line, so the idle timer sees
  // a byte only with each complete line: short lines keep it content.
  RawServer slow_head([&](int fd) {
    RawServer::ReadRequest(fd);
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 50; ++i) head += "X-" + std::to_string(i) + ": p\r\n";
    trickle(fd, head + "\r\n");
  });
  RawServer slow_body([&](int fd) {
    RawServer::ReadRequest(fd);
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head>");
    while (trickle(fd, "<meta name=a content=b>")) {
    }
  });
  CurlOptions options = TestOptions();
  options.stall_timeout = 5s;
  options.attempt_timeout = 1500ms;

  auto head = Fetch(slow_head.URL("/"), options);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message,
            "Get \"" + slow_head.URL("/") + "\": timeout: response not complete after 1500ms");

  auto response = Fetch(slow_body.URL("/"), options);
  ASSERT_TRUE(response) << response.error().message;
  auto body = io::ReadAll(*response->body);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().message, "timeout: response not complete after 1500ms");
}

TEST(CurlTransport, StopsWaitingWhenTheContextEnds) {
  RawServer stalled([](int fd) {
    RawServer::ReadRequest(fd);
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    RawServer::WaitForClose(fd);
  });
  CurlOptions options = TestOptions();
  options.stall_timeout = 60s;
  Context ctx = Context::WithCancel();
  auto response = Fetch(stalled.URL("/"), options, ctx);
  ASSERT_TRUE(response) << response.error().message;
  ctx.Cancel();
  char buf[16];
  auto n = response->body->Read(buf);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "context canceled");
  EXPECT_TRUE(Is(n.error(), ErrorKind::canceled));
}

// A certificate for "localhost" only, signed by itself.
struct SelfSignedCertificate {
  testing_support::TempDir dir;
  std::string cert = dir.Join("cert.pem");
  std::string key = dir.Join("key.pem");
  SelfSignedCertificate() {
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
        "/CN=localhost"
        " -addext subjectAltName=DNS:localhost -keyout " +
        key + " -out " + cert + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
};

TEST(CurlTransport, TellsCertificateFailuresApart) {
  SelfSignedCertificate certificate;
  LoopbackServer server(
      Connections::one_request_each,
      std::make_unique<httplib::SSLServer>(certificate.cert.c_str(), certificate.key.c_str()));
  server->Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  server.Start();
  std::string by_name = "https://localhost:" + std::to_string(server.port()) + "/";
  std::string by_address = server.URL("/", "https");

  auto untrusted = Fetch(by_name);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().message, "Get \"" + by_name + "\": x509: self-signed certificate");
  EXPECT_TRUE(Is(untrusted.error(), ErrorKind::untrusted_certificate));

  CurlOptions trusting = TestOptions();
  trusting.ca_file = certificate.cert;
  auto trusted = Fetch(by_name, trusting);
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_EQ(io::ReadAll(*trusted->body).value(), "secure");

  auto wrong_host = Fetch(by_address, trusting);
  ASSERT_FALSE(wrong_host);
  EXPECT_EQ(wrong_host.error().message,
            "Get \"" + by_address + "\": x509: certificate is not valid for 127.0.0.1");
  EXPECT_FALSE(Is(wrong_host.error(), ErrorKind::untrusted_certificate));
}

TEST(CurlTransport, SendsThroughTheProxyUnlessExempt) {
  LoopbackServer proxy{Connections::one_request_each};
  proxy->Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("proxied " + req.target, "text/plain");
  });
  proxy.Start();
  LoopbackServer direct{Connections::one_request_each};
  direct->Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
  direct.Start();

  CurlOptions options = TestOptions();
  options.proxy = ProxySettings{proxy.URL(""), "", "exempt.invalid"};
  struct Case {
    std::string url;
    std::string want;  // body, or the error text
  } cases[] = {
      {"http://example.invalid/page", "proxied http://example.invalid/page"},
      {direct.URL("/"), "direct"},  // loopback never goes through a proxy
      {"http://exempt.invalid/",
       R"(Get "http://exempt.invalid/": dial tcp: lookup exempt.invalid: no such host)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto response = Fetch(c.url, options);
    std::string got = response ? io::ReadAll(*response->body).value() : response.error().message;
    EXPECT_EQ(got, c.want);
  }
}

TEST(ProxyFromEnvironment, PrefersUpperCaseNames) {
  ::setenv("HTTP_PROXY", "http://upper:1", 1);
  ::setenv("http_proxy", "http://lower:1", 1);
  ::unsetenv("HTTPS_PROXY");
  ::setenv("https_proxy", "http://lower:2", 1);
  ::setenv("NO_PROXY", "", 1);
  ::setenv("no_proxy", "example.com", 1);
  ProxySettings got = ProxyFromEnvironment();
  for (const char* name : {"HTTP_PROXY", "http_proxy", "https_proxy", "NO_PROXY", "no_proxy"})
    ::unsetenv(name);
  EXPECT_EQ(got.http_proxy, "http://upper:1");
  EXPECT_EQ(got.https_proxy, "http://lower:2");
  EXPECT_EQ(got.no_proxy, "example.com");
}

}  // namespace
}  // namespace platform::http

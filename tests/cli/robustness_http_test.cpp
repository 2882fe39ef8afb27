// Servers that misbehave at the level of the connection, run against the
// built binary: each fault ends in one error line for its address, the next
// argument is still processed, and the run exits with status 0.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StripLogTimes;
using testing_support::TempDir;

// A TCP server on 127.0.0.1 that reads each request head and hands the
// connection to a handler, which may answer anything at all, or nothing.
class RawServer {
 public:
  // Gets the connection and the request's path; the server closes the
  // connection afterwards unless the handler did.
  using Handler = std::function<void(int fd, const std::string& path)>;

  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }

  ~RawServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
  }

  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd c{fd, POLLIN, 0};
        if (::poll(&c, 1, 5000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      ++requests_;
      std::size_t sp = head.find(' ');
      std::size_t sp2 = sp == std::string::npos ? sp : head.find(' ', sp + 1);
      std::string path = sp2 == std::string::npos ? "" : head.substr(sp + 1, sp2 - sp - 1);
      handler_(fd, path);
      ::close(fd);
    }
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> requests_ = 0;
  std::thread thread_;
};

// Sends all of `data`; a peer that went away just ends the sending.
void Send(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Closes with a reset instead of an orderly end.
void Reset(int& fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
  fd = -1;
}

std::string Head(const std::string& status, const std::string& fields) {
  return "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + fields + "\r\n";
}

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
const char kNextPage[] = "<html><head><meta property=\"og:title\" content=\"Next\"></head></html>";
const std::string kNextDocument =
    std::string(kDeclaration) + "<episodedetails>\n  <title>Next</title>\n</episodedetails>\n";

// The info lines of the local page that follows every faulty address.
const char kNextLines[] = "vantile: [arg] local html: \"next.html\"\nvantile: [nfo] wrote: \"next.nfo\"\n";

// Runs the binary on `url` and then on a good local page, in a fresh
// directory; a run that hangs is killed after `limit` seconds.
struct Outcome {
  RunResult run;
  std::string out, err;
  bool next_written = false;
  // What the run left in its directory, cache aside: name and content.
  std::map<std::string, std::string> files;
};

using Files = std::map<std::string, std::string>;

Outcome RunOn(const std::string& url, int limit = 120) {
  TempDir dir;
  dir.Write("next.html", kNextPage);
  RunOptions o;
  o.cwd = dir.path();
  Outcome r;
  r.run = testing_support::Run(
      {"/usr/bin/timeout", "-s", "KILL", std::to_string(limit), VANTILE_BINARY, url, "next.html"}, o);
  r.out = StripLogTimes(r.run.out);
  r.err = StripLogTimes(r.run.err);
  r.next_written = ReadFile(dir.Join("next.nfo")) == kNextDocument;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
    std::string name = e.path().filename().string();
    if (name != ".cache" && name != "next.html" && name != "next.nfo") r.files[name] = ReadFile(e.path());
  }
  return r;
}

std::string Fetched(const std::string& url) {
  return "vantile: [arg] URL: \"" + url + "\"\nvantile: [http] get: " + url + "\n";
}

// A head that is still open when the faults below strike.
const std::string kOpenHead =
    "<html><head><meta property=\"og:title\" content=\"Cut\">" + std::string(200, ' ');

TEST(RobustnessHTTP, BodyCutShort) {
  struct Case {
    const char* name;
    std::function<void(int&)> answer;
    std::string error;
  } cases[] = {
      {"reset mid-body",
       [](int& fd) {
         Send(fd, Head("200 OK", "Content-Type: text/html\r\nContent-Length: 100000\r\n") + kOpenHead);
         ::usleep(100'000);
         Reset(fd);
       },
       "read tcp 127.0.0.1:PORT: connection reset by peer"},
      {"body shorter than its length",
       [](int& fd) {
         Send(fd, Head("200 OK", "Content-Type: text/html\r\nContent-Length: 100000\r\n") + kOpenHead);
       },
       "unexpected EOF: transfer closed with 99748 bytes remaining to read"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd, const std::string&) { c.answer(fd); });
    std::string url = server.URL("/cut");
    std::string error = c.error;
    if (auto at = error.find("PORT"); at != std::string::npos)
      error.replace(at, 4, std::to_string(server.port()));
    Outcome r = RunOn(url);
    EXPECT_EQ(r.run.exit_status, 0);
    EXPECT_EQ(r.out, Fetched(url) + kNextLines);
    EXPECT_EQ(r.err, "[error] URL: \"" + url + "\": " + error + "\n");
    EXPECT_TRUE(r.next_written);
    EXPECT_EQ(r.files, Files{});
    EXPECT_EQ(server.requests(), 1);
  }
}

TEST(RobustnessHTTP, ClosedBeforeHeadersIsRetriedThenGivenUp) {
  // A transport failure: retried four times with waits of 1, 2, 4 and 8 s.
  RawServer server([](int, const std::string&) {});
  std::string url = server.URL("/silent");
  Outcome r = RunOn(url);
  EXPECT_EQ(r.run.exit_status, 0);
  std::string retries;
  for (int i = 2; i <= 5; ++i)
    retries += "vantile: [http] retry " + std::to_string(i) + ": get: " + url + "\n";
  EXPECT_EQ(r.out, Fetched(url) + retries + kNextLines);
  EXPECT_EQ(r.err, "[error] URL: \"" + url + "\": Get \"" + url + "\": GET " + url +
                       " giving up after 5 attempt(s): Get \"" + url + "\": EOF: empty reply from server\n");
  EXPECT_TRUE(r.next_written);
  EXPECT_EQ(server.requests(), 5);
}

TEST(RobustnessHTTP, StallAfterHeaders) {
  GTEST_SKIP() << "the transport gives up on a stalled body after 60 s without data, retried up to five "
                  "times; no flag or configuration reaches that bound from the command line";
}

TEST(RobustnessHTTP, OversizedHeads) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "X-Filler-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
  std::string long_line = "X-Long: " + std::string(1 << 20, 'a') + "\r\n";
  struct Case {
    const char* name;
    std::string fields;
  } cases[] = {
      {"10,000 header fields", many},
      {"a 1 MB header line", long_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd, const std::string&) {
      std::string body = "<html><head><meta property=\"og:title\" content=\"Big\"></head></html>";
      Send(fd, Head("200 OK", c.fields + "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
    });
    std::string url = server.URL("/big");
    Outcome r = RunOn(url);
    EXPECT_EQ(r.run.exit_status, 0);
    EXPECT_TRUE(r.next_written);
    EXPECT_EQ(r.out.rfind(Fetched(url), 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with(kNextLines)) << r.out;
    std::string BigDocument =
        std::string(kDeclaration) + "<episodedetails>\n  <title>Big</title>\n</episodedetails>\n";
    // Either the page is read or the answer is refused with one error line.
    std::string wrote = "vantile: [nfo] filename: \"Big.nfo\"\nvantile: [nfo] wrote: \"Big.nfo\"\n";
    if (r.err.empty()) {
      EXPECT_EQ(r.out, Fetched(url) + wrote + kNextLines);
      EXPECT_EQ(r.files, (Files{{"Big.nfo", BigDocument}}));
    } else {
      EXPECT_EQ(r.err.rfind("[error] URL: \"" + url + "\": ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(r.err.ends_with(": malformed HTTP response: header too large\n")) << r.err;
      EXPECT_EQ(r.files, Files{});
    }
  }
}

TEST(RobustnessHTTP, RedirectsThatGoNowhere) {
  struct Case {
    const char* name;
    std::string location;
    int requests;
    std::string cause;
  } cases[] = {
      {"a loop", "/loop", 11, "Get \"URL\": stopped after 10 redirects"},
      {"a file address", "file:///etc/passwd", 1,
       "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd, const std::string&) {
      Send(fd, Head("302 Found", "Location: " + c.location + "\r\nContent-Length: 0\r\n"));
    });
    std::string url = server.URL("/loop");
    Outcome r = RunOn(url);
    EXPECT_EQ(r.run.exit_status, 0);
    EXPECT_TRUE(r.next_written);
    std::string cause = c.cause;
    if (auto at = cause.find("URL"); at != std::string::npos) cause.replace(at, 3, url);
    // Neither failure is retried: one attempt, one error line.
    EXPECT_EQ(r.out, Fetched(url) + kNextLines);
    EXPECT_EQ(r.err, "[error] URL: \"" + url + "\": Get \"" + url + "\": GET " + url +
                         " giving up after 1 attempt(s): " + cause + "\n");
    EXPECT_EQ(server.requests(), c.requests);
    EXPECT_EQ(r.files, Files{});
  }
}

TEST(RobustnessHTTP, InvalidBytesInTheHeadAreRepaired) {
  static const char kBytes[] =
      "<html><head>\0<meta property=\"og:title\" content=\"A\xff\0B\xc3\x28\">"
      "<meta name=\"description\" content=\"\x80\x01\"></head>";
  std::string page(kBytes, sizeof kBytes - 1);
  RawServer server([&](int fd, const std::string&) {
    Send(fd, Head("200 OK",
                  "Content-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) + "\r\n") +
                 page);
  });
  std::string url = server.URL("/bytes");
  Outcome r = RunOn(url);
  EXPECT_EQ(r.run.exit_status, 0);
  EXPECT_EQ(r.err, "");
  // Each byte that is not UTF-8 becomes "-" in the name; a NUL in an
  // attribute value is U+FFFD already in the tokenizer.
  EXPECT_EQ(r.out, Fetched(url) +
                       "vantile: [nfo] filename: \"A--B--.nfo\"\nvantile: [nfo] wrote: \"A--B--.nfo\"\n" +
                       kNextLines);
  EXPECT_TRUE(r.next_written);
  EXPECT_EQ(r.files,
            (Files{{"A--B--.nfo", std::string(kDeclaration) + "<episodedetails>\n"
                                                              "  <title>A\uFFFD\uFFFDB\uFFFD(</title>\n"
                                                              "  <plot>\uFFFD\uFFFD</plot>\n"
                                                              "</episodedetails>\n"}}));
}

TEST(RobustnessHTTP, EndlessHeadEndsInOneErrorLine) {
  // 100 MB of head without its end tag, in the shapes that the tokenizer
  // skips (text, comments), which end at the bound on a whole head, and that
  // it would have to keep (one tag), which end at the bound on a tag.
  const std::size_t kSize = 100u << 20;
  struct Case {
    const char* name;
    std::string prefix, fill, suffix;
    std::string error;
  } cases[] = {
      {"text", "<html><head><title>", "x", "", "head not ended within 16 MiB"},
      {"a comment", "<html><head><!--", "-", "", "head not ended within 16 MiB"},
      {"an attribute value", "<html><head><meta name=\"description\" content=\"", "v", "\">",
       "html: token too long"},
      {"attributes", "<html><head><meta", " a", ">", "html: token too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd, const std::string&) {
      Send(fd, Head("200 OK", "Content-Type: text/html\r\nContent-Length: " +
                                  std::to_string(c.prefix.size() + kSize + c.suffix.size()) + "\r\n") +
                   c.prefix);
      std::string block;
      while (block.size() < (1u << 20)) block += c.fill;
      for (std::size_t sent = 0; sent < kSize; sent += block.size()) Send(fd, block);
      Send(fd, c.suffix);
    });
    std::string url = server.URL("/endless");
    Outcome r = RunOn(url);
    EXPECT_EQ(r.run.exit_status, 0);
    EXPECT_EQ(r.out, Fetched(url) + kNextLines);
    EXPECT_EQ(r.err, "[error] URL: \"" + url + "\": " + c.error + "\n");
    EXPECT_TRUE(r.next_written);
  }
}

}  // namespace

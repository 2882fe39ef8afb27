// Pages built to exhaust the reader, run through the built binary: items
// nested hundreds of thousands deep still give their document, and a head
// that never ends costs one error line for its argument, after which the
// next argument is processed as usual.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/run_in.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::Exists;
using testing_support::In;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::RunVantile;
using testing_support::StripLogTimes;
using testing_support::TempDir;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

constexpr std::size_t kDeep = 200'000;

const std::string kRoot =
    "<html><head><meta property=\"og:title\" content=\"Root title\">"
    "<link rel=\"canonical\" href=\"https://www.deep.example/v/1\">";

// The video item with the show's person item inside it.
const std::string kVideo =
    "<div itemscope itemtype=\"http://schema.org/VideoObject\">"
    "<meta itemprop=\"identifier\" content=\"v1\"><meta itemprop=\"name\" content=\"Deep Video\">"
    "<meta itemprop=\"datePublished\" content=\"2023-05-01T10:00:00Z\">"
    "<span itemprop=\"author\" itemscope itemtype=\"http://schema.org/Person\">"
    "<meta itemprop=\"name\" content=\"Deep Show\"></span>";

const std::string kVideoDocument = std::string(kDeclaration) +
                                   "<episodedetails>\n"
                                   "  <uniqueid type=\"deep.example\" default=\"true\">v1</uniqueid>\n"
                                   "  <uniqueid type=\"url\">https://www.deep.example/v/1</uniqueid>\n"
                                   "  <title>Deep Video</title>\n"
                                   "  <showtitle>Deep Show</showtitle>\n"
                                   "  <season>2023</season>\n"
                                   "  <premiered>2023-05-01</premiered>\n"
                                   "  <aired>2023-05-01</aired>\n"
                                   "  <year>2023</year>\n"
                                   "</episodedetails>\n";

TEST(HostilePages, ItemsNestedDeepOrSideBySide) {
  struct Case {
    const char* file;
    std::string items;  // what stands between the root's records and "</head>"
  } cases[] = {
      {"div-closed.html", Repeat("<div itemscope>", kDeep) + kVideo + "</div>" + Repeat("</div>", kDeep)},
      {"div-open.html", Repeat("<div itemscope>", kDeep) + kVideo},
      {"span-closed.html", Repeat("<span itemscope>", kDeep) + kVideo + "</div>" + Repeat("</span>", kDeep)},
      {"span-open.html", Repeat("<span itemscope>", kDeep) + kVideo},
      {"siblings.html", Repeat("<div itemscope></div>", kDeep) + kVideo + "</div>"},
  };
  TempDir dir;
  std::vector<std::string> args;
  std::string lines;
  for (const auto& c : cases) {
    dir.Write(c.file, kRoot + c.items + "</head><body></body></html>");
    args.push_back(c.file);
    std::string stem = std::string(c.file).substr(0, std::string(c.file).size() - 5);
    lines += "vantile: [arg] local html: \"" + std::string(c.file) + "\"\nvantile: [nfo] wrote: \"" + stem +
             ".nfo\"\n";
  }
  auto r = RunVantile(args, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), lines);
  EXPECT_EQ(r.err, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string stem = std::string(c.file).substr(0, std::string(c.file).size() - 5);
    EXPECT_EQ(ReadFile(dir.Join(stem + ".nfo")), kVideoDocument);
  }
}

const char kNextPage[] = "<html><head><meta property=\"og:title\" content=\"Next\"></head></html>";
const std::string kNextDocument =
    std::string(kDeclaration) + "<episodedetails>\n  <title>Next</title>\n</episodedetails>\n";
const char kNextLines[] = "vantile: [arg] local html: \"next.html\"\nvantile: [nfo] wrote: \"next.nfo\"\n";

// `piece` over and over until at least `size` bytes.
std::string Block(const std::string& piece, std::size_t size) {
  return Repeat(piece, size / piece.size() + 1);
}

// `data` compressed into one gzip member.
std::string Gzip(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::string kShortMeta = "<meta name=\"k\" content=\"v\">";
const std::string kLongMeta = "<meta name=\"k\" content=\"" + std::string(400, 'v') + "\">";
const char kTooMany[] = "head holds more than 48 MiB of records";
const char kTooLong[] = "head not ended within 16 MiB";

class EndlessHeads : public testing::Test {
 protected:
  void SetUp() override {
    // The reader may be slow (sanitizer builds, a loaded machine); the
    // server's 5 s default would cut the stream short and end the page with
    // a transfer error instead of the bound's.
    server_->set_write_timeout(std::chrono::seconds(120));
    ASSERT_TRUE(server_.Start());
  }

  // A chunked answer that opens the head and then sends `piece` until the
  // reader goes away.
  void ServeEndless(const std::string& path, const std::string& piece) {
    server_->Get(path, [piece](const httplib::Request&, httplib::Response& res) {
      auto block = std::make_shared<std::string>(Block(piece, 64u << 10));
      res.set_chunked_content_provider("text/html", [block](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0 && !sink.write("<html><head>", 12)) return false;
        return sink.write(block->data(), block->size());
      });
    });
  }

  // Runs the binary on `url` and a good local page after it.
  void ExpectOneErrorLine(const std::string& url, const std::string& error) {
    TempDir dir;
    dir.Write("next.html", kNextPage);
    auto r = RunVantile({url, "next.html"}, In(dir));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(StripLogTimes(r.out),
              "vantile: [arg] URL: \"" + url + "\"\nvantile: [http] get: " + url + "\n" + kNextLines);
    EXPECT_EQ(StripLogTimes(r.err), "[error] URL: \"" + url + "\": " + error + "\n");
    EXPECT_EQ(ReadFile(dir.Join("next.nfo")), kNextDocument);
    EXPECT_FALSE(Exists(dir.Join("untitled.nfo")));
  }

  LoopbackServer server_;
};

TEST_F(EndlessHeads, ChunkedStreamsOfMetaTags) {
  struct Case {
    const char* path;
    const std::string& piece;
    const char* error;
  } cases[] = {
      {"/short", kShortMeta, kTooMany},  // the record bound comes first
      {"/long", kLongMeta, kTooLong},    // the byte bound comes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ServeEndless(c.path, c.piece);
#ifdef __SANITIZE_ADDRESS__
    // Under the sanitizers the reader is slow enough that curl's own buffer
    // for a paused transfer can overflow first on the long tags; the page
    // then ends with curl's transfer error instead of the bound's. Either
    // way it is one error line and the run goes on, which is what is checked.
    if (c.piece.size() > kShortMeta.size()) {
      TempDir dir;
      dir.Write("next.html", kNextPage);
      auto r = RunVantile({server_.URL(c.path), "next.html"}, In(dir));
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_TRUE(StripLogTimes(r.err).starts_with("[error] URL: \"" + server_.URL(c.path) + "\": "))
          << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(ReadFile(dir.Join("next.nfo")), kNextDocument);
      continue;
    }
#endif
    ExpectOneErrorLine(server_.URL(c.path), c.error);
  }
}

TEST_F(EndlessHeads, SmallGzipBodyInflatingToAHugeHead) {
  // Well under the byte bound as sent, four times over it once inflated:
  // the bound counts what the parser reads.
  const std::string body = Gzip("<html><head>" + Block(kLongMeta, 64u << 20));
  ASSERT_LT(body.size(), 4u << 20);
  server_->Get("/gzip", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    // A text type would have the server compress the body once more.
    res.set_content(body, "application/octet-stream");
  });
  ExpectOneErrorLine(server_.URL("/gzip"), kTooLong);
}

TEST(HostileLocalPages, HeadOverTheBoundsOnDisk) {
  struct Case {
    const char* file;
    std::string page;
    const char* error;
  } cases[] = {
      {"long.html", "<html><head>" + Block(kLongMeta, 17u << 20) + "</head>", kTooLong},
      {"many.html", "<html><head>" + Repeat(kShortMeta, 150'000) + "</head>", kTooMany},
      {"items.html", "<html><head>" + Repeat("<span itemscope>", 250'000) + "</head>", kTooMany},
  };
  TempDir dir;
  dir.Write("next.html", kNextPage);
  std::vector<std::string> args;
  std::string out, err;
  for (const auto& c : cases) {
    dir.Write(c.file, c.page);
    args.push_back(c.file);
    out += "vantile: [arg] local html: \"" + std::string(c.file) + "\"\n";
    err += "[error] HTML: \"" + std::string(c.file) + "\": " + c.error + "\n";
  }
  args.push_back("next.html");
  auto r = RunVantile(args, In(dir));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(StripLogTimes(r.out), out + kNextLines);
  EXPECT_EQ(StripLogTimes(r.err), err);
  EXPECT_EQ(ReadFile(dir.Join("next.nfo")), kNextDocument);
}

}  // namespace

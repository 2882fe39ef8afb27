#include "platform/cache/cache.hpp"

#include <charconv>
#include <cstdint>
#include <functional>

#include "platform/cache/freshness.hpp"
#include "platform/cache/revalidation.hpp"

namespace platform::cache {
namespace {

bool IsUnsafe(std::string_view method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS" && method != "TRACE";
}

// Passes a body through to the caller and keeps a copy; when the caller has
// read it to its end the copy goes to the store. A body abandoned early, or
// one whose transfer failed, is never stored: a cut-off copy would be served
// as if it were the whole page. With a Content-Length the end is known as
// soon as the last byte arrives, so a reader that stops right there (the
// head parser on a short page) still gets the page stored.
constexpr std::chrono::milliseconds kEndPatience{250};
constexpr std::size_t kMaxStoredBody = 16 << 20;

class StoringBody final : public io::ReadCloser {
 public:
  StoringBody(std::unique_ptr<io::ReadCloser> inner, std::optional<std::uint64_t> length,
              std::function<void(std::string)> store)
      : inner_(std::move(inner)), length_(length), store_(std::move(store)) {}
  ~StoringBody() override { Close(); }

  Result<std::size_t> Read(std::span<char> buf) override {
    auto n = inner_->Read(buf);
    if (!n) {
      store_ = nullptr;
      return n;
    }
    if (!store_) return n;
    if (*n > 0) {
      if (copy_.size() + *n > kMaxStoredBody) {
        // Keeping a copy of a huge body would cost its size in memory for a
        // page nobody reads whole; such answers are passed on, not stored.
        store_ = nullptr;
        std::string().swap(copy_);
        return n;
      }
      copy_.append(buf.data(), *n);
      if (length_ && copy_.size() > *length_) store_ = nullptr;  // not the body it claims to be
      if (length_ && copy_.size() == *length_) {
        Finish();
      } else if (!length_ && inner_->AtEnd(std::chrono::milliseconds(0))) {
        // Without a length (a decompressed answer, a chunked one) the end is
        // known only when the transport says so; a reader that stops at the
        // last byte must not lose the page for it.
        Finish();
      }
    } else if (!buf.empty()) {
      if (!length_ || copy_.size() == *length_) {
        Finish();
      } else {
        store_ = nullptr;
      }
    }
    return n;
  }

  bool AtEnd(std::chrono::milliseconds patience) override { return inner_->AtEnd(patience); }

  // A reader that stops at the last byte of a page never sees the end of
  // input; a short wait for it here keeps such pages cacheable. A body that
  // goes on (more bytes arrive) or stalls is abandoned as before.
  void Close() override {
    if (store_ && (!length_ || copy_.size() == *length_) && inner_->AtEnd(kEndPatience)) Finish();
    store_ = nullptr;
    inner_->Close();
  }

 private:
  void Finish() {
    auto store = std::move(store_);
    store_ = nullptr;
    store(std::move(copy_));
    copy_.clear();
  }

  std::unique_ptr<io::ReadCloser> inner_;
  std::optional<std::uint64_t> length_;
  std::function<void(std::string)> store_;
  std::string copy_;
};

std::optional<std::uint64_t> ContentLength(const http::Headers& headers) {
  if (!headers.Has("Content-Length")) return std::nullopt;
  std::string v = headers.Get("Content-Length");
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

std::string KeyOf(std::string_view method, const std::string& url) {
  if (method == "GET") return url;
  return std::string(method) + " " + url;
}

}  // namespace

std::string CacheKey(const http::Request& request) { return KeyOf(request.method, request.url); }

CachingTransport::CachingTransport(std::shared_ptr<http::Transport> network, std::shared_ptr<DiskStore> store,
                                   Clock& clock, Marking marking)
    : network_(std::move(network)), store_(std::move(store)), clock_(clock), marking_(marking) {}

http::Response CachingTransport::FromStore(const CachedResponse& stored, TimePoint now) const {
  http::Response r;
  r.status = stored.status;
  r.reason = stored.reason;
  r.headers = stored.headers;
  // The origin's Age was true when the response arrived; the caller needs
  // to know how old it is now.
  r.headers.Set("Age", std::to_string(CurrentAge(stored.headers, stored.received, now).count()));
  if (marking_ == Marking::on) r.headers.Set("X-From-Cache", "1");
  r.body = std::make_unique<io::StringReader>(stored.body);
  return r;
}

Result<http::Response> CachingTransport::RoundTrip(const http::Request& request) {
  std::string key = CacheKey(request);
  bool cacheable = (request.method == "GET" || request.method == "HEAD") && !request.headers.Has("Range");
  if (!cacheable) {
    store_->Delete(key);
    // A change made through the address makes its stored page wrong too,
    // whichever method fetched it.
    if (IsUnsafe(request.method)) {
      store_->Delete(KeyOf("GET", request.url));
      store_->Delete(KeyOf("HEAD", request.url));
    }
    return network_->RoundTrip(request);
  }

  auto now = [this] { return std::chrono::floor<std::chrono::seconds>(clock_.Now()); };
  std::optional<CachedResponse> stored = store_->Get(key);
  // A response stored for other values of its Vary fields is of no use here,
  // neither to revalidate nor to stand in for a failure.
  if (stored && !VaryMatches(stored->headers, stored->varied, request.headers)) stored.reset();

  http::Request out = request;
  if (stored) {
    switch (GetFreshness(stored->headers, stored->received, request.headers, now())) {
      case Freshness::fresh:
        return FromStore(*stored, now());
      case Freshness::stale:
        out.headers = WithValidators(request.headers, stored->headers);
        break;
      case Freshness::transparent:
        break;
    }
  }

  Result<http::Response> answer = network_->RoundTrip(out);
  if (stored && answer && answer->status == 304 &&
      !RefreshSelects(stored->headers, answer->headers, !HasOwnValidators(request.headers))) {
    // The 304 speaks of another representation than the stored one. It
    // answers the caller's own condition, so it goes to the caller as it is
    // and the entry stays; when the condition was the cache's, the stored
    // response is of no use and the page is asked for plainly.
    if (HasOwnValidators(request.headers)) return answer;
    http::DiscardBody(*answer);
    store_->Delete(key);
    stored.reset();
    answer = network_->RoundTrip(request);
  }
  bool stale_ok = stored && StaleIfErrorAllows(stored->headers, stored->received, request.headers, now());
  std::optional<int> status = answer ? std::optional<int>(answer->status) : std::nullopt;

  switch (ChooseReply(request.method, stored.has_value(), status, stale_ok)) {
    case Reply::stored_refreshed: {
      stored->headers = RefreshedHeaders(stored->headers, answer->headers);
      stored->received = now();
      http::DiscardBody(*answer);
      if (CanStore(request.headers, stored->headers)) {
        store_->Set(key, *stored);
      } else {
        store_->Delete(key);
      }
      return FromStore(*stored, now());
    }
    case Reply::stored_on_error:
      if (answer) http::DiscardBody(*answer);
      return FromStore(*stored, now());
    case Reply::failure:
      store_->Delete(key);
      return answer;
    case Reply::answer:
      break;
  }

  // A 304 that answers the caller's own condition has no body to keep.
  if (answer->status == 304) return answer;
  if (!CanStore(request.headers, answer->headers)) {
    store_->Delete(key);
    return answer;
  }

  CachedResponse entry;
  entry.status = answer->status;
  entry.reason = answer->reason;
  entry.headers = StorableHeaders(answer->headers);
  entry.varied = VariedFields(answer->headers, request.headers);
  entry.received = now();
  if (request.method != "GET") {
    // A HEAD answer has no body to wait for.
    store_->Set(key, entry);
    return answer;
  }
  answer->body = std::make_unique<StoringBody>(
      std::move(answer->body), ContentLength(answer->headers),
      [store = store_, key = std::move(key), entry = std::move(entry)](std::string body) mutable {
        entry.body = std::move(body);
        store->Set(key, entry);
      });
  return answer;
}

}  // namespace platform::cache

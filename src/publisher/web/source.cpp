/*
 * Builds an episode record from a page fetched over HTTP, read from a local file, or read from any
 * reader. The URL and path entry points open the input and bind a CloseOnExit guard so every
 * return closes it. They then pass the stream either to the plain head mapping (EpisodeWithReader,
 * then EpisodeWithPage) or to the extended reader, as Options selects. The overloads without
 * Options use the plain mapping.
 */
#include "publisher/web/source.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "page/head_extras.hpp"
#include "page/parser.hpp"
#include "platform/http/http.hpp"
#include "platform/text/quote.hpp"
#include "publisher/web/extended.hpp"

namespace publisher::web {
namespace {

// Closes the body however the call ends; the parser stops at the end of the
// head, and closing then aborts the rest of the transfer.
class CloseOnExit {
 public:
  explicit CloseOnExit(platform::io::ReadCloser& stream) : stream_(stream) {}
  // The guard holds a reference only, so the stream must outlive it, as the locals in both callers
  // do.
  ~CloseOnExit() { stream_.Close(); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  platform::io::ReadCloser& stream_;
};

}  // namespace

platform::Result<nfo::EpisodeDetails> EpisodeWithURL(const platform::Context& ctx, const std::string& url,
                                                     platform::Logger& log) {
  return EpisodeWithURL(ctx, url, log, Options{});
}

platform::Result<nfo::EpisodeDetails> EpisodeWithURL(const platform::Context& ctx, const std::string& url,
                                                     platform::Logger& log, const Options& options) {
  auto request = platform::http::NewRequest(ctx, "GET", url);
  if (!request) return std::unexpected(request.error());

  std::shared_ptr<platform::http::Client> client = platform::http::DefaultClient();
  // A null default client is reported with the same message as a response that has no body.
  if (!client) return platform::Fail("missing response");
  auto response = client->Do(*request);
  if (!response) return std::unexpected(response.error());
  if (!response->body) return platform::Fail("missing response");
  // The guard is built only once the body is known to be non-null. Every later return, error paths
  // included, then closes it.
  CloseOnExit close_body(*response->body);

  // Checking Enabled first skips reading and quoting the header when the logger discards output.
  if (log.Enabled()) {
    if (std::string from_cache = response->headers.Get("X-From-Cache"); !from_cache.empty()) {
      log.Print("[cache] " + platform::text::Quote(from_cache));
    }
  }
  // A 404, for example, logs "[http] status: 404 / " plus the status text, then fails with "http
  // error". Only the status is logged, not the body.
  if (response->status >= 300) {
    log.Print(fmt::format("[http] status: {} / {}", response->status,
                          platform::http::StatusText(response->status)));
    return platform::Fail("http error");
  }
  if (options.extended) {
    // The page's own address and the charset declared by the response's Content-Type let the
    // extended reader resolve relative links and decode legacy text.
    PageOrigin origin{url, page::CharsetParameter(response->headers.Get("Content-Type"))};
    return ExtendedEpisodeWithReader(ctx, *response->body, log, origin);
  }
  return EpisodeWithReader(ctx, *response->body, log);
}

platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log) {
  return EpisodeWithPath(ctx, path, log, Options{});
}

platform::Result<nfo::EpisodeDetails> EpisodeWithPath(const platform::Context& ctx, const std::string& path,
                                                      platform::Logger& log, const Options& options) {
  auto file = platform::io::OpenInput(path);
  if (!file) return std::unexpected(file.error());
  CloseOnExit close_file(**file);
  // A local file has no address and no HTTP charset. Relative addresses can then resolve only
  // against an absolute link the page itself gives.
  if (options.extended) return ExtendedEpisodeWithReader(ctx, **file, log, PageOrigin{});
  return EpisodeWithReader(ctx, **file, log);
}

platform::Result<nfo::EpisodeDetails> EpisodeWithReader(const platform::Context& ctx,
                                                        platform::io::Reader& reader, platform::Logger& log) {
  page::ParseResult parsed = page::Parse(reader);
  if (parsed.error) return std::unexpected(std::move(*parsed.error));
  // A parse that yields neither an error nor a page maps an empty page. The result is an empty
  // record, not a failure.
  if (!parsed.page) return EpisodeWithPage(ctx, page::Page{}, log);
  return EpisodeWithPage(ctx, *parsed.page, log);
}

}  // namespace publisher::web

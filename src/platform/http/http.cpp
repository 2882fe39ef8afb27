/*
 * Implements the client layer that sits above a Transport. It provides a header list whose names
 * compare without regard to ASCII case, and request construction that checks the method and
 * escapes the URL. Client::Do runs a redirect loop that sends each hop through the transport,
 * drops most of each intermediate body, and resolves Location against the URL of the current hop.
 * It rewrites the method and headers, and stops at max_redirects_ or at a target that is not http
 * or https. Every error is wrapped with the method and the redacted URL of the hop where it
 * happened.
 */
#include "platform/http/http.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "platform/http/url.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/quote.hpp"
#include "platform/text/redact.hpp"

namespace platform::http {
namespace {

// "GET" -> "Get", as the client's error texts name the method.
std::string MethodTitle(std::string_view method) {
  // Lower-cases the whole method, then upper-cases the first byte, so "DELETE" becomes "Delete";
  // an empty method stays empty.
  std::string out = text::ToLowerASCII(method);
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

Error ClientError(const Request& request, std::string_view url, Error cause) {
  return Wrap(MethodTitle(request.method) + " " + text::Quote(text::RedactPasswords(url)), std::move(cause));
}

// 300, 304 and 305 are not in this list, so Do returns those responses to the caller as they are.
bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Browsers turn a POST answered by 301 or 302, and anything but HEAD answered
// by 303, into a GET; 307 and 308 keep the method.
std::string RedirectMethod(int status, const std::string& method) {
  // With 303, POST and PUT both become GET and HEAD stays HEAD; with 302, PUT stays PUT. Only POST
  // is rewritten for 301 and 302.
  if (status == 303 && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  return method;
}

std::string HostOf(std::string_view url) {
  auto parts = ParseURL(url);
  if (!parts) return {};
  return parts->host + ":" + parts->port;
}

struct StatusPhrase {
  int code;
  std::string_view text;
};

// StatusText searches this table in order; a code it does not list, such as 306, gets "".
constexpr std::array kStatusPhrases{
    StatusPhrase{100, "Continue"},
    StatusPhrase{101, "Switching Protocols"},
    StatusPhrase{102, "Processing"},
    StatusPhrase{103, "Early Hints"},
    StatusPhrase{200, "OK"},
    StatusPhrase{201, "Created"},
    StatusPhrase{202, "Accepted"},
    StatusPhrase{203, "Non-Authoritative Information"},
    StatusPhrase{204, "No Content"},
    StatusPhrase{205, "Reset Content"},
    StatusPhrase{206, "Partial Content"},
    StatusPhrase{207, "Multi-Status"},
    StatusPhrase{208, "Already Reported"},
    StatusPhrase{226, "IM Used"},
    StatusPhrase{300, "Multiple Choices"},
    StatusPhrase{301, "Moved Permanently"},
    StatusPhrase{302, "Found"},
    StatusPhrase{303, "See Other"},
    StatusPhrase{304, "Not Modified"},
    StatusPhrase{305, "Use Proxy"},
    StatusPhrase{307, "Temporary Redirect"},
    StatusPhrase{308, "Permanent Redirect"},
    StatusPhrase{400, "Bad Request"},
    StatusPhrase{401, "Unauthorized"},
    StatusPhrase{402, "Payment Required"},
    StatusPhrase{403, "Forbidden"},
    StatusPhrase{404, "Not Found"},
    StatusPhrase{405, "Method Not Allowed"},
    StatusPhrase{406, "Not Acceptable"},
    StatusPhrase{407, "Proxy Authentication Required"},
    StatusPhrase{408, "Request Timeout"},
    StatusPhrase{409, "Conflict"},
    StatusPhrase{410, "Gone"},
    StatusPhrase{411, "Length Required"},
    StatusPhrase{412, "Precondition Failed"},
    StatusPhrase{413, "Content Too Large"},
    StatusPhrase{414, "URI Too Long"},
    StatusPhrase{415, "Unsupported Media Type"},
    StatusPhrase{416, "Range Not Satisfiable"},
    StatusPhrase{417, "Expectation Failed"},
    StatusPhrase{418, "I'm a teapot"},
    StatusPhrase{421, "Misdirected Request"},
    StatusPhrase{422, "Unprocessable Content"},
    StatusPhrase{423, "Locked"},
    StatusPhrase{424, "Failed Dependency"},
    StatusPhrase{425, "Too Early"},
    StatusPhrase{426, "Upgrade Required"},
    StatusPhrase{428, "Precondition Required"},
    StatusPhrase{429, "Too Many Requests"},
    StatusPhrase{431, "Request Header Fields Too Large"},
    StatusPhrase{451, "Unavailable For Legal Reasons"},
    StatusPhrase{500, "Internal Server Error"},
    StatusPhrase{501, "Not Implemented"},
    StatusPhrase{502, "Bad Gateway"},
    StatusPhrase{503, "Service Unavailable"},
    StatusPhrase{504, "Gateway Timeout"},
    StatusPhrase{505, "HTTP Version Not Supported"},
    StatusPhrase{506, "Variant Also Negotiates"},
    StatusPhrase{507, "Insufficient Storage"},
    StatusPhrase{508, "Loop Detected"},
    StatusPhrase{510, "Not Extended"},
    StatusPhrase{511, "Network Authentication Required"},
};

std::shared_ptr<Client>& DefaultClientSlot() {
  // A function-local static, built on first use, which starts null and is replaced by
  // SetDefaultClient.
  static std::shared_ptr<Client> slot;
  return slot;
}

}  // namespace

void Headers::Add(std::string name, std::string value) {
  // Appends without looking for an existing field of that name, so duplicates are kept in arrival
  // order.
  fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::Set(std::string name, std::string value) {
  // Del runs before Add, so the single remaining field moves to the end of the arrival order.
  Del(name);
  Add(std::move(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  // Removes every field whose name matches, not just the first.
  std::erase_if(fields_, [&](const auto& field) { return text::EqualFoldASCII(field.first, name); });
}

std::string Headers::Get(std::string_view name) const {
  // Returns the first match in arrival order; Values collects all of them.
  for (const auto& [n, v] : fields_) {
    if (text::EqualFoldASCII(n, name)) return v;
  }
  return {};
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : fields_) {
    if (text::EqualFoldASCII(n, name)) out.push_back(v);
  }
  return out;
}

bool Headers::Has(std::string_view name) const {
  for (const auto& field : fields_) {
    if (text::EqualFoldASCII(field.first, name)) return true;
  }
  return false;
}

Result<Request> NewRequest(const Context& ctx, std::string method, std::string url) {
  // Any byte at or below space, or at 0x7F and above, is rejected, so "GET X" fails. A non-ASCII
  // byte is rejected too, whether char is signed or not.
  if (method.empty()) method = "GET";
  for (char c : method) {
    if (c <= ' ' || c >= 0x7F) return Fail("invalid method " + text::Quote(method));
  }
  auto parts = ParseURL(url);
  // Only syntax is checked here; the scheme is not, so an ftp URL is accepted and left to the
  // transport.
  if (!parts) return std::unexpected(parts.error());
  return Request{std::move(method), EscapeInvalidBytes(url), Headers{}, ctx};
}

void DiscardBody(Response& response) {
  // Reading a little of the body lets the connection go back to the pool
  // instead of being torn down; more than that is not worth the wait.
  if (!response.body) return;
  // Reads at most 4096 bytes; a longer body is cut off by the Close that follows.
  io::Discard(*response.body, 4096);
  response.body->Close();
}

Result<Response> Client::Do(const Request& request) {
  // Works on a copy, so the caller's request is never changed by redirect rewrites.
  Request current = request;
  for (int redirects = 0;; ++redirects) {
    // The context is checked before each hop, so a cancellation in the middle of a chain reports
    // the URL of the hop that was about to be sent.
    if (current.ctx.Done()) return std::unexpected(ClientError(current, current.url, current.ctx.Err()));
    auto response = transport_->RoundTrip(current);
    if (!response) return std::unexpected(ClientError(current, current.url, std::move(response.error())));
    // Fills url only when the transport left it empty, so the caller always sees which hop
    // answered.
    if (response->url.empty()) response->url = current.url;

    std::string location = response->headers.Get("Location");
    // A redirect status with no Location is returned as the final response.
    if (!IsRedirect(response->status) || location.empty()) return response;

    // The intermediate body is small as a rule; reading a little of it lets
    // the transport keep the connection.
    DiscardBody(*response);

    auto target = ResolveReference(current.url, location);
    if (!target) {
      return std::unexpected(ClientError(current, current.url,
                                         MakeError("failed to parse Location header " +
                                                   text::Quote(location) + ": " + target.error().message)));
    }
    Request next = current;
    next.url = *target;
    next.method = RedirectMethod(response->status, current.method);
    // When the method changes (for example POST becomes GET), the headers that describe the old
    // body are dropped.
    if (next.method != current.method) {
      next.headers.Del("Content-Type");
      next.headers.Del("Content-Length");
    }
    // Credentials meant for one host are not handed to another.
    if (HostOf(next.url) != HostOf(current.url)) {
      next.headers.Del("Authorization");
      next.headers.Del("Cookie");
    }
    // The check comes after next is built so that the error names the target. With a limit of 10,
    // hops 0 to 9 are followed and the 11th Location fails; with a limit of 0, the first redirect
    // fails.
    if (redirects >= max_redirects_) {
      return std::unexpected(
          ClientError(next, next.url,
                      MakeError("stopped after " + std::to_string(max_redirects_) + " redirects",
                                ErrorKind::too_many_redirects)));
    }
    auto parts = ParseURL(next.url);
    if (!parts) return std::unexpected(ClientError(next, next.url, parts.error()));
    if (parts->scheme != "http" && parts->scheme != "https") {
      return std::unexpected(
          ClientError(next, next.url,
                      MakeError("unsupported protocol scheme " + text::Quote(parts->scheme),
                                ErrorKind::unsupported_protocol)));
    }
    current = std::move(next);
  }
}

// Returns a copy of the pointer, which is null until SetDefaultClient has run.
std::shared_ptr<Client> DefaultClient() { return DefaultClientSlot(); }

void SetDefaultClient(std::shared_ptr<Client> client) { DefaultClientSlot() = std::move(client); }

std::string_view StatusText(int code) {
  for (const auto& phrase : kStatusPhrases) {
    if (phrase.code == code) return phrase.text;
  }
  return {};
}

}  // namespace platform::http

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/context.hpp"
#include "platform/error.hpp"
#include "platform/io.hpp"

namespace platform::http {

// Header fields in arrival order; names compare without regard to ASCII case.
class Headers {
 public:
  void Add(std::string name, std::string value);
  // Replaces every field of that name with one field.
  void Set(std::string name, std::string value);
  void Del(std::string_view name);
  // The first value of the field, or "" when absent.
  std::string Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
  std::string method;  // upper case, as sent: "GET"
  std::string url;
  Headers headers;
  Context ctx;
};

// A request bound to `ctx`. Fails when the URL is not an absolute URL
// reference (the message names the URL).
Result<Request> NewRequest(const Context& ctx, std::string method, std::string url);

struct Response {
  int status = 0;
  std::string reason;  // the reason phrase the server sent, if any
  Headers headers;
  // The address this response answers: the request's URL, or the last
  // redirect target when Client::Do followed redirects. May be empty when a
  // transport does not set it.
  std::string url;
  // Never null in a returned response. The receiver reads and closes it;
  // closing before the end aborts the transfer.
  std::unique_ptr<io::ReadCloser> body;
};

// Reads and drops up to 4096 bytes of the body, so that a short body leaves
// its connection reusable, then closes it. Harmless on a null body.
void DiscardBody(Response& response);

// One exchange with a server or a layer in front of it (cache, retries).
// Does not follow redirects.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<Response> RoundTrip(const Request& request) = 0;
};

// Sends requests through a transport and follows redirects (at most
// `max_redirects`), resolving relative Location values. Errors come back as
// `Get "url": <cause>` (method with only its first letter upper case).
class Client {
 public:
  explicit Client(std::shared_ptr<Transport> transport, int max_redirects = 10)
      : transport_(std::move(transport)), max_redirects_(max_redirects) {}
  Result<Response> Do(const Request& request);

 private:
  std::shared_ptr<Transport> transport_;
  int max_redirects_;
};

// The process-wide client slot that start-up fills and the web page source
// sends through. Null until set.
std::shared_ptr<Client> DefaultClient();
void SetDefaultClient(std::shared_ptr<Client> client);

// The standard reason phrase of a status code ("Not Found"), or "" when the
// code has none.
std::string_view StatusText(int code);

}  // namespace platform::http

#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/http.hpp"

namespace platform::http {

// Proxy addresses for plain and TLS requests ("" = direct) and the hosts that
// bypass them (a comma-separated list: host names, domain suffixes, IP
// addresses, "*"). Loopback addresses never use a proxy.
struct ProxySettings {
  std::string http_proxy;
  std::string https_proxy;
  std::string no_proxy;
};

// HTTP_PROXY, HTTPS_PROXY and NO_PROXY, each falling back to its lower-case
// spelling when unset or empty.
ProxySettings ProxyFromEnvironment();

struct CurlOptions {
  // nullopt: read from the environment when the transport is made.
  std::optional<ProxySettings> proxy;
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds tcp_keep_alive{30'000};
  // From the TCP connection's completion to the end of the TLS handshake.
  std::chrono::milliseconds tls_handshake_timeout{10'000};
  // A transfer waited on for this long without receiving a byte fails.
  std::chrono::milliseconds stall_timeout{60'000};
  // A transfer still being waited on this long after it started fails,
  // however steadily bytes arrive: a server trickling one byte at a time
  // keeps the stall timer from ever firing. Pages are read only up to the
  // end of their head, so five minutes is far beyond any honest server.
  std::chrono::milliseconds attempt_timeout{300'000};
  // A PEM file of trusted roots used instead of the system's; "" = the system's.
  std::string ca_file;
  std::string user_agent;  // "" sends none
  // Connections to one host at a time. Above 2, only two per host are
  // kept for reuse, and transfers may wait for an HTTP/2 connection to
  // share it. Every transport shares one pool, which allows the largest
  // value asked for.
  long max_host_connections = 2;
  std::string library = "libcurl.so.4";
};

// The network transport: HTTP/1.1 and HTTP/2 over libcurl, with pooled
// connections shared by every transport and thread in the process, transparent
// decompression and no redirect handling of its own. The library is loaded
// by the first request; a failure to load it is that request's error.
// RoundTrip returns once the response headers are in; the body streams as
// it is read and is downloaded no further than the reader asks. Errors are
// short texts ("dial tcp 127.0.0.1:1: connection refused"), with
// ErrorKind::unsupported_protocol for schemes other than http and https and
// ErrorKind::untrusted_certificate for self-signed certificates and unknown
// authorities.
std::shared_ptr<Transport> NewCurlTransport(CurlOptions options = {});

}  // namespace platform::http

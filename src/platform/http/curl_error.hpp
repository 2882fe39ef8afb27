#pragma once

#include <string>

#include "platform/error.hpp"
#include "platform/http/curl_library.hpp"

namespace platform::http {

// What curl reported about a failed transfer, gathered before its handle
// goes away.
struct CurlFailure {
  CURLcode code = CURLE_OK;
  std::string detail;  // curl's error buffer, may be empty
  long os_errno = 0;
  long verify_result = 0;  // OpenSSL's X509_V_ERR_* code
  std::string address;     // "ip:port" of the peer when one was tried
  std::string host;        // host and port the URL names
  std::string port;
  bool in_headers = false;  // the failure came before the response headers were complete
};

// A short error text for the failure, with the kind the retry policy looks
// at (unsupported_protocol, untrusted_certificate or other).
Error DescribeCurlFailure(const CurlFailure& failure, const CurlLibrary& curl);

}  // namespace platform::http

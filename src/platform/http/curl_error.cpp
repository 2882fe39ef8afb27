#include "platform/http/curl_error.hpp"

#include <cctype>
#include <cstring>

#include "platform/io.hpp"

namespace platform::http {
namespace {

// OpenSSL's verification results (X509_V_ERR_*), by number so that this file
// needs no OpenSSL header.
constexpr long kUnableToGetIssuerCert = 2;
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kSelfSignedLeaf = 18;
constexpr long kSelfSignedInChain = 19;
constexpr long kUnableToGetIssuerCertLocally = 20;
constexpr long kUnableToVerifyLeafSignature = 21;

std::string LowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string Detail(const CurlFailure& f, const CurlLibrary& curl) {
  std::string d = f.detail;
  while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
  if (d.empty()) d = curl.easy_strerror(f.code);
  return d;
}

std::string HostPort(const CurlFailure& f) {
  if (!f.address.empty()) return f.address;
  if (f.host.find(':') != std::string::npos) return "[" + f.host + "]:" + f.port;
  return f.host + ":" + f.port;
}

// The system's text for the socket error, when curl recorded one.
std::string SocketReason(const CurlFailure& f, const CurlLibrary& curl) {
  if (f.os_errno != 0) return LowerFirst(io::ErrnoText(static_cast<int>(f.os_errno)));
  return LowerFirst(Detail(f, curl));
}

Error Certificate(const CurlFailure& f, const CurlLibrary& curl) {
  switch (f.verify_result) {
    case kUnableToGetIssuerCert:
    case kUnableToGetIssuerCertLocally:
    case kUnableToVerifyLeafSignature:
      return MakeError("x509: certificate signed by unknown authority", ErrorKind::untrusted_certificate);
    case kSelfSignedLeaf:
      return MakeError("x509: self-signed certificate", ErrorKind::untrusted_certificate);
    case kSelfSignedInChain:
      return MakeError("x509: self-signed certificate in certificate chain",
                       ErrorKind::untrusted_certificate);
    case kCertHasExpired:
      return MakeError("x509: certificate has expired");
    case kCertNotYetValid:
      return MakeError("x509: certificate is not yet valid");
    default:
      break;
  }
  // curl checks the host name itself after OpenSSL accepted the chain, so a
  // mismatch comes with a clean verification result.
  std::string detail = Detail(f, curl);
  if (detail.find("subject name") != std::string::npos || detail.find("host name") != std::string::npos) {
    return MakeError("x509: certificate is not valid for " + f.host);
  }
  return MakeError("x509: " + detail);
}

}  // namespace

Error DescribeCurlFailure(const CurlFailure& f, const CurlLibrary& curl) {
  switch (f.code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // curl also reports an HTTP/0.9 answer this way; that is the server's
      // fault, not a scheme the client cannot speak.
      if (Detail(f, curl).find("HTTP/0.9") != std::string::npos) {
        return MakeError("malformed HTTP response: " + Detail(f, curl));
      }
      return MakeError("unsupported protocol: " + Detail(f, curl), ErrorKind::unsupported_protocol);
    case CURLE_COULDNT_RESOLVE_HOST:
      return MakeError("dial tcp: lookup " + f.host + ": no such host");
    case CURLE_COULDNT_RESOLVE_PROXY:
      return MakeError("proxyconnect: " + Detail(f, curl));
    case CURLE_COULDNT_CONNECT:
      return MakeError("dial tcp " + HostPort(f) + ": " + SocketReason(f, curl));
    case CURLE_OPERATION_TIMEDOUT:
      return MakeError("dial tcp " + HostPort(f) + ": " + LowerFirst(Detail(f, curl)));
    case CURLE_PEER_FAILED_VERIFICATION:
      return Certificate(f, curl);
    case CURLE_SSL_CONNECT_ERROR:
      return MakeError("tls: " + Detail(f, curl));
    case CURLE_RECV_ERROR:
      return MakeError("read tcp " + HostPort(f) + ": " + SocketReason(f, curl));
    case CURLE_SEND_ERROR:
      return MakeError("write tcp " + HostPort(f) + ": " + SocketReason(f, curl));
    case CURLE_PARTIAL_FILE:
      return MakeError("unexpected EOF: " + Detail(f, curl));
    case CURLE_GOT_NOTHING:
      return MakeError("EOF: empty reply from server");
    case CURLE_OUT_OF_MEMORY:
      // curl reports a response header over its size limit this way.
      if (f.in_headers) return MakeError("malformed HTTP response: header too large");
      return MakeError(Detail(f, curl));
    default:
      return MakeError(Detail(f, curl));
  }
}

}  // namespace platform::http

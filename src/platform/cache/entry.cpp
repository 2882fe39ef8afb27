#include "platform/cache/entry.hpp"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <charconv>
#include <cstdint>

namespace platform::cache {
namespace {

// Layout: the magic line, then length-prefixed fields ("<decimal length>:"
// followed by the bytes and "\n"), then the checksum line. Lengths make any
// byte value safe in names, values and bodies; the checksum catches files
// cut short by a crash or changed on disk.
constexpr std::string_view kMagic = "vantile-cache-entry 1\n";
constexpr std::string_view kSum = "sha256:";

void PutField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

void PutHeaders(std::string& out, const http::Headers& headers) {
  PutField(out, std::to_string(headers.Entries().size()));
  for (const auto& [name, value] : headers.Entries()) {
    PutField(out, name);
    PutField(out, value);
  }
}

struct Cursor {
  std::string_view rest;

  std::optional<std::string_view> Field() {
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 20) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + colon, n);
    if (ec != std::errc() || end != rest.data() + colon) return std::nullopt;
    rest.remove_prefix(colon + 1);
    if (n >= rest.size() || rest[n] != '\n') return std::nullopt;
    std::string_view field = rest.substr(0, n);
    rest.remove_prefix(n + 1);
    return field;
  }

  template <class T>
  std::optional<T> Number() {
    auto f = Field();
    if (!f || f->empty()) return std::nullopt;
    T n{};
    auto [end, ec] = std::from_chars(f->data(), f->data() + f->size(), n);
    if (ec != std::errc() || end != f->data() + f->size()) return std::nullopt;
    return n;
  }

  std::optional<http::Headers> HeaderList() {
    auto count = Number<std::uint64_t>();
    // Each field takes at least three bytes, so a larger count is a lie.
    if (!count || *count > rest.size() / 6) return std::nullopt;
    http::Headers headers;
    for (std::uint64_t i = 0; i < *count; ++i) {
      auto name = Field();
      if (!name) return std::nullopt;
      auto value = Field();
      if (!value) return std::nullopt;
      headers.Add(std::string(*name), std::string(*value));
    }
    return headers;
  }
};

// libcrypto is large: linked, it would be loaded and relocated at every
// start, which costs more than a run over hundreds of local files spends on
// anything else, while most runs never hash (a fetch does, and by then
// libcurl has loaded it anyway). It is opened on the first digest instead.
struct Crypto {
  decltype(&EVP_Digest) digest = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
};

const Crypto& LoadCrypto() {
  static const Crypto crypto = [] {
    Crypto c;
    void* handle = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return c;
    c.digest = reinterpret_cast<decltype(&EVP_Digest)>(::dlsym(handle, "EVP_Digest"));
    c.sha256 = reinterpret_cast<decltype(&EVP_sha256)>(::dlsym(handle, "EVP_sha256"));
    return c;
  }();
  return crypto;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  const Crypto& crypto = LoadCrypto();
  if (crypto.digest == nullptr || crypto.sha256 == nullptr) return {};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (crypto.digest(data.data(), data.size(), md, &len, crypto.sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0x0F];
  }
  return out;
}

std::string EncodeEntry(const Entry& entry) {
  const CachedResponse& r = entry.response;
  std::string out(kMagic);
  PutField(out, entry.key);
  PutField(out, std::to_string(r.received.time_since_epoch().count()));
  PutField(out, std::to_string(r.status));
  PutField(out, r.reason);
  PutHeaders(out, r.headers);
  PutHeaders(out, r.varied);
  PutField(out, r.body);
  std::string sum = Sha256Hex(out);
  out += kSum;
  out += sum;
  out += '\n';
  return out;
}

std::optional<Entry> DecodeEntry(std::string_view bytes) {
  constexpr std::size_t kSumLine = kSum.size() + 64 + 1;
  if (!bytes.starts_with(kMagic) || bytes.size() < kMagic.size() + kSumLine) return std::nullopt;
  std::string_view content = bytes.substr(0, bytes.size() - kSumLine);
  std::string_view sum_line = bytes.substr(content.size());
  if (!sum_line.starts_with(kSum) || sum_line.back() != '\n') return std::nullopt;
  std::string expected = Sha256Hex(content);
  if (expected.empty() || sum_line.substr(kSum.size(), 64) != expected) return std::nullopt;

  Cursor c{content.substr(kMagic.size())};
  Entry e;
  auto key = c.Field();
  auto received = c.Number<std::int64_t>();
  auto status = c.Number<int>();
  auto reason = c.Field();
  // Times are kept within reach of the clock's arithmetic.
  if (!key || !received || *received < 0 || *received > (std::int64_t{1} << 40) || !status || !reason) {
    return std::nullopt;
  }
  auto headers = c.HeaderList();
  if (!headers) return std::nullopt;
  auto varied = c.HeaderList();
  if (!varied) return std::nullopt;
  auto body = c.Field();
  if (!body || !c.rest.empty()) return std::nullopt;
  e.key = std::string(*key);
  e.response.received = std::chrono::sys_seconds(std::chrono::seconds(*received));
  e.response.status = *status;
  e.response.reason = std::string(*reason);
  e.response.headers = std::move(*headers);
  e.response.varied = std::move(*varied);
  e.response.body = std::string(*body);
  return e;
}

}  // namespace platform::cache

// The -extended reading of a page: the head with its omitted tags, JSON-LD
// blocks in and past it, legacy charsets named by the HTTP response and the
// page, and the resolution of its addresses. The input is three lines and
// the page: the response's charset label, the page's address ("" for a local
// file), an address to resolve against it, then the page's bytes. Beyond not
// crashing: the document is well-formed XML in UTF-8, how the page is cut
// into chunks changes nothing, and resolving is done once and for all.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "nfo/document.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "publisher/web/address.hpp"
#include "publisher/web/charset.hpp"
#include "publisher/web/extended.hpp"
#include "support/chunked_reader.hpp"
#include "xml_check.hpp"

namespace {

// The text up to the next line end, which `input` then starts after.
std::string_view Line(std::string_view& input) {
  std::size_t end = input.find('\n');
  std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

// The document written for the page, or the error's message after "error: ".
std::string Outcome(std::string_view page, std::size_t chunk, const publisher::web::PageOrigin& origin) {
  auto reader = testing_support::ChunkedReader::Borrowing(page, chunk);
  platform::DiscardLogger log;
  auto record =
      publisher::web::ExtendedEpisodeWithReader(platform::Context::Background(), reader, log, origin);
  if (!record) return "error: " + record.error().message;
  auto doc = nfo::Document(*record);
  fuzz::Check(doc.has_value(), "encoding never fails", doc ? "" : doc.error().message);
  return *doc;
}

void CheckResolving(const std::string& reference, const std::string& base) {
  using publisher::web::ResolveAddress;
  std::string resolved = ResolveAddress(reference, base);
  if (resolved == reference) return;
  fuzz::Check(publisher::web::IsAbsoluteWebAddress(base), "only an absolute web address is a base", base);
  fuzz::Check(publisher::web::HasScheme(resolved), "a resolved address is absolute", resolved);
  fuzz::Check(ResolveAddress(resolved, base) == resolved, "an absolute address stays as it is", resolved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string charset(Line(input));
  std::string address(Line(input));
  std::string reference(Line(input));
  std::string_view page = input;

  CheckResolving(reference, address);
  if (auto decoded = publisher::web::DecodeCharset(page, charset)) {
    fuzz::Check(publisher::web::IsValidUTF8(*decoded) && fuzz::ValidUtf8(*decoded), "decoding gives UTF-8",
                *decoded);
  }

  publisher::web::PageOrigin origin{address, charset};
  std::string whole = Outcome(page, page.size() + 1, origin);
  if (!whole.starts_with("error: ")) fuzz::CheckDocument(whole);
  // Odd chunk sizes put boundaries inside every kind of token.
  std::string split = Outcome(page, 1 + size % 7, origin);
  fuzz::Check(split == whole, "chunking does not change the document", whole + "\n--\n" + split);
  return 0;
}

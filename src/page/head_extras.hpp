#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace page {

// Elements that may stand in a document head, and the start tags that
// begin a head whose "<head>" tag the page leaves out.
bool CanStandInHead(std::string_view tag);
bool BeginsImpliedHead(std::string_view tag);

// True for a script type that holds JSON-LD ("application/ld+json", in any
// ASCII case, with blanks around it).
bool IsJSONLDType(std::string_view type);

// The value of the "charset" parameter of a media type such as
// "text/html; charset=Shift_JIS", without quotes; "" when there is none.
std::string CharsetParameter(std::string_view content_type);

// The title element's text as a reader sees it: character references
// decoded, runs of ASCII white space made one blank, none at either end.
std::string TitleText(std::string_view raw);

// The charset a meta element declares: its "charset" attribute, else, for
// http-equiv="Content-Type", the charset parameter of its content.
struct CharsetDeclaration {
  std::string charset;
  bool content_type = false;  // http-equiv names Content-Type

  // Notes one attribute of the meta tag.
  void Note(std::string_view name, std::string_view value);
  // The declared charset, given the meta's content; "" when none.
  std::string Declared(std::string_view content) const;
};

// Passes reads through until a bound is set, then gives the end of input
// once that many more bytes have been read.
class BoundedReader final : public platform::io::Reader {
 public:
  explicit BoundedReader(platform::io::Reader& inner) : inner_(inner) {}
  platform::Result<std::size_t> Read(std::span<char> buf) override;
  // From now on, at most `more` bytes.
  void Bound(std::size_t more) {
    bounded_ = true;
    left_ = more;
  }

 private:
  platform::io::Reader& inner_;
  bool bounded_ = false;
  std::size_t left_ = 0;
};

}  // namespace page

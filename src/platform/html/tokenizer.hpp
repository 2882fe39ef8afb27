#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace platform::html {

// The kinds of token that Tokenizer::Next gives.
enum class TokenType {
  error,  // the tokenizer stopped: see Err
  text,
  start_tag,
  end_tag,
  self_closing_tag,  // a start tag written with "/>"
  comment,
  doctype,
};

// The tokenizer state to begin in. A whole document begins in `data`; the
// others are the contents of title and textarea (`rcdata`), of style, xmp,
// iframe, noembed, noframes and noscript (`rawtext`), of script
// (`script_data`) and what follows a plaintext start tag (`plaintext`).
enum class StartState { data, rcdata, rawtext, script_data, plaintext };

// One attribute of the current tag, valid until the next call of Next.
struct Attribute {
  std::string_view name;   // lower-cased
  std::string_view value;  // character references decoded
};

// Where Tokenizer::CaptureText puts the text of one raw-text element.
struct TextCapture {
  std::size_t limit = 0;  // bytes of text kept at most
  std::string text;       // the element's text as written (CR LF made LF)
  bool overflow = false;  // the text held more than `limit` bytes; `text` is cut
  bool complete = false;  // the element's end tag was found
};

// An HTML tokenizer after the WHATWG tokenization rules, pulling its input
// from a reader in chunks of a few KiB. It reads no further than the chunk in
// which the token that it returns ends, so a caller that stops early leaves
// the rest of the stream unread. Text, comments and doctypes are reported by
// kind only: their content is skipped without being kept, so memory stays
// bounded however long they are, and a long run of text may come as several
// text tokens, one per chunk. A tag is kept whole; one that holds more than
// 8 MiB stops the tokenizer with the error "html: token too long". After a
// start tag of title, textarea, style, xmp, iframe, noembed, noframes,
// noscript, script or plaintext (also one written with "/>") it reads the
// element's content as text, as a browser does in HTML content.
class Tokenizer {
 public:
  // A tokenizer at the start of a whole document.
  explicit Tokenizer(io::Reader& reader);
  // A tokenizer that begins in `state`, as if `last_start_tag` had been the
  // last start tag (which decides the end tag that ends raw text).
  Tokenizer(io::Reader& reader, StartState state, std::string_view last_start_tag);
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Reads the next token. TokenType::error once the input has ended or
  // reading failed, and from then on.
  TokenType Next();

  // The current tag's name, ASCII lower-cased.
  std::string_view TagName() const { return tag_name_; }
  // True when the current token is a start tag written with "/>".
  bool SelfClosing() const { return self_closing_; }
  // True while the current start tag has attributes left to read.
  bool HasAttributes() const { return next_attr_ < attr_count_; }
  // The current start tag's next attribute, in source order, repeated names
  // each in turn; nullopt when none is left. End tags have none.
  std::optional<Attribute> NextAttribute();

  // Keeps the text that follows the start tag just returned (of title,
  // textarea, script, style and the like, whose content comes as raw text)
  // up to the end tag that closes it, in `capture`, which must outlive the
  // capture. Text is otherwise skipped; this is the one way to keep some.
  // Ends with `capture->complete` set at that end tag; the capture is
  // dropped unfinished when the input ends first.
  void CaptureText(TextCapture* capture);

  // Why Next gave TokenType::error: an error of kind ErrorKind::eof when the
  // input simply ended, "html: token too long" for an oversized tag,
  // otherwise the reader's failure unchanged.
  const Error& Err() const { return error_; }

 private:
  enum class State : unsigned char;
  struct Attr {
    std::string name;
    std::string value;
  };

  std::optional<TokenType> Run();
  bool ReadMore();
  bool Fill();
  bool Ensure(std::size_t n);
  TokenType Emit(TokenType type);
  TokenType EmitTag();
  TokenType Fail();
  bool TagTooLarge();
  void StartTag(TokenType type);
  void StartAttribute();
  Attr& CurrentAttr() { return attrs_[attr_count_ - 1]; }
  // What keeping an attribute takes, against the bound on a tag.
  static std::size_t Cost(const Attr& a) { return sizeof(Attr) + a.name.size() + a.value.size(); }
  bool AppropriateEndTag() const;
  bool NamedRefInAttribute();
  void NumericRefEnd();
  void SwitchByTagName();
  void CaptureUpTo(std::size_t at);
  void FinishCapture();

  io::Reader& reader_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;      // the reader has reported the end of input
  bool prev_cr_ = false;  // the last byte read was a CR, so a leading LF goes
  bool stopped_ = false;

  State state_;
  State return_state_;  // where a character reference or raw end tag goes back to
  bool text_pending_ = false;
  bool tag_queued_ = false;
  TokenType queued_type_ = TokenType::error;

  TokenType tag_type_ = TokenType::start_tag;
  std::string tag_name_;
  bool name_overflow_ = false;  // a raw-text end tag name longer than any match
  bool self_closing_ = false;
  std::vector<Attr> attrs_;  // reused; the first attr_count_ are current
  std::size_t attr_count_ = 0;
  std::size_t ended_attrs_cost_ = 0;  // of the current tag's attributes but the last
  std::size_t next_attr_ = 0;
  std::string last_start_tag_;
  std::string temp_;  // "script" detection in script data, bounded
  std::uint32_t char_code_ = 0;
  std::size_t ref_start_ = 0;  // value length before the current reference

  TextCapture* capture_ = nullptr;
  std::size_t capture_from_ = 0;  // first buffer byte not yet captured
  std::size_t captured_ = 0;      // bytes of text seen, kept or not

  Error error_;
};

}  // namespace platform::html

#include "platform/html/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/html/char_ref.hpp"
#include "platform/html/entities.hpp"

namespace platform::html {

// The states of the WHATWG tokenizer that a tag-reading caller can tell
// apart. The RCDATA, RAWTEXT and script end-tag states share one set
// (raw_*), with return_state_ naming the text state they fall back to, and
// the character reference states of text content are absent because text is
// not kept.
enum class Tokenizer::State : unsigned char {
  data,
  rcdata,
  rawtext,
  script_data,
  plaintext,
  tag_open,
  end_tag_open,
  tag_name,
  raw_lt,
  raw_end_tag_open,
  raw_end_tag_name,
  script_data_lt,
  script_escape_start,
  script_escape_start_dash,
  script_escaped,
  script_escaped_dash,
  script_escaped_dash_dash,
  script_escaped_lt,
  script_double_escape_start,
  script_double_escaped,
  script_double_escaped_dash,
  script_double_escaped_dash_dash,
  script_double_escaped_lt,
  script_double_escape_end,
  before_attr_name,
  attr_name,
  after_attr_name,
  before_attr_value,
  attr_value_dq,
  attr_value_sq,
  attr_value_unquoted,
  after_attr_value_quoted,
  self_closing_start_tag,
  char_ref,
  numeric_ref,
  hex_ref_start,
  dec_ref_start,
  hex_ref,
  dec_ref,
  markup_decl_open,
  bogus_comment,
  comment_start,
  comment_start_dash,
  comment,
  comment_end_dash,
  comment_end,
  comment_end_bang,
  doctype,
  eof,
};

namespace {

// A page's head mostly ends within its first 16 KiB, so a local page is
// mostly read in one call.
constexpr std::size_t kChunk = 16384;
// Room behind a chunk for the bytes kept while looking ahead at a markup
// declaration or a named character reference.
constexpr std::size_t kLookahead = 64;
// A tag is kept whole until it ends, so a page could make it as large as it
// likes; past this bound the reading stops with an error instead. Real tags
// stay far below it, data: addresses of inline icons included.
constexpr std::size_t kMaxTagBytes = 8u << 20;
constexpr int kEof = -1;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
char Lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }
int HexValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte classes for the runs copied into names and values.
enum : unsigned char { kPlain, kStop, kUpper, kNul };
using ByteClasses = std::array<unsigned char, 256>;

constexpr ByteClasses MakeClasses(std::string_view stops, bool fold) {
  ByteClasses t{};
  for (char c : stops) t[static_cast<unsigned char>(c)] = kStop;
  if (fold) {
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kUpper;
  }
  t[0] = kNul;
  return t;
}

// The stop bytes of each run, and whether upper case is folded; the byte
// classes below are made from them.
template <bool Fold, char... Stops>
struct RunKind {
  static constexpr char kStops[] = {Stops..., '\0'};
  static constexpr ByteClasses kClasses = MakeClasses({kStops, sizeof...(Stops)}, Fold);
};

using TagNameRun = RunKind<true, '\t', '\n', '\f', ' ', '/', '>'>;
using AttrNameRun = RunKind<true, '\t', '\n', '\f', ' ', '/', '>', '='>;
using ValueDqRun = RunKind<false, '"', '&'>;
using ValueSqRun = RunKind<false, '\'', '&'>;
using ValueUnquotedRun = RunKind<false, '\t', '\n', '\f', ' ', '&', '>'>;

// Where the first byte in [p, end) that is not plain for the run lies, as
// far as whole blocks of 16 bytes reach: the bytes are tested 16 at a time
// (SSE2), and the caller's byte loop finishes the rest.
template <bool Fold, char... Stops>
std::size_t SkipPlainBlocks(const char* buf, std::size_t p, std::size_t end, RunKind<Fold, Stops...>) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + p));
    __m128i hit = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Stops)))), ...);
    if constexpr (Fold) {
      // 'A' to 'Z' moved to the bottom of the signed range: one compare.
      __m128i moved = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>('A' + 128)));
      hit = _mm_or_si128(hit, _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + 26))));
    }
    if (int mask = _mm_movemask_epi8(hit); mask != 0)
      return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  return p;
}

// Copies bytes from [*pos, end) into `dst` up to the first stop byte,
// lower-casing where the kind says so and replacing NUL with U+FFFD.
// True when it reached a stop byte (left at *pos), false at the end.
template <class Kind>
bool CopyRun(const char* buf, std::size_t* pos, std::size_t end, std::string& dst) {
  const ByteClasses& cls = Kind::kClasses;
  std::size_t p = *pos;
  for (;;) {
    std::size_t start = p;
    p = SkipPlainBlocks(buf, p, end, Kind{});
    while (p < end && cls[static_cast<unsigned char>(buf[p])] == kPlain) ++p;
    // A cap on the size of one token would be checked here.
    dst.append(buf + start, p - start);
    if (p == end) {
      *pos = p;
      return false;
    }
    unsigned char k = cls[static_cast<unsigned char>(buf[p])];
    if (k == kStop) {
      *pos = p;
      return true;
    }
    if (k == kUpper) {
      dst += Lower(static_cast<unsigned char>(buf[p]));
    } else {
      dst.append(kReplacement);
    }
    ++p;
  }
}

// 1 when `v` begins with `lit`, 0 when it cannot, -1 when more bytes are
// needed to tell. `lit` is lower case; with `fold`, `v` is compared ignoring
// ASCII case.
int StartsWith(std::string_view v, std::string_view lit, bool fold) {
  std::size_t n = std::min(v.size(), lit.size());
  for (std::size_t i = 0; i < n; ++i) {
    char c = fold ? Lower(static_cast<unsigned char>(v[i])) : v[i];
    if (c != lit[i]) return 0;
  }
  return v.size() >= lit.size() ? 1 : -1;
}

}  // namespace

Tokenizer::Tokenizer(io::Reader& reader) : Tokenizer(reader, StartState::data, {}) {}

Tokenizer::Tokenizer(io::Reader& reader, StartState state, std::string_view last_start_tag)
    : reader_(reader),
      buf_(new char[kChunk + kLookahead]),
      state_(State::data),
      return_state_(State::data),
      last_start_tag_(last_start_tag) {
  switch (state) {
    case StartState::data:
      state_ = State::data;
      break;
    case StartState::rcdata:
      state_ = State::rcdata;
      break;
    case StartState::rawtext:
      state_ = State::rawtext;
      break;
    case StartState::script_data:
      state_ = State::script_data;
      break;
    case StartState::plaintext:
      state_ = State::plaintext;
      break;
  }
}

Tokenizer::~Tokenizer() = default;

std::optional<Attribute> Tokenizer::NextAttribute() {
  if (next_attr_ >= attr_count_) return std::nullopt;
  const Attr& a = attrs_[next_attr_++];
  return Attribute{a.name, a.value};
}

// Reads one more chunk behind end_, turning CR LF and lone CR into LF as
// the standard's input preprocessing does. A CR at the end of one chunk and
// an LF at the start of the next are one line break.
bool Tokenizer::ReadMore() {
  for (;;) {
    char* dst = buf_.get() + end_;
    auto n = reader_.Read(std::span<char>(dst, kChunk));
    if (!n) {
      error_ = n.error();
      return false;
    }
    if (*n == 0) {
      eof_ = true;
      return true;
    }
    std::size_t size = *n;
    std::size_t in = 0;
    if (prev_cr_ && dst[0] == '\n') in = 1;
    prev_cr_ = false;
    if (std::memchr(dst + in, '\r', size - in) != nullptr || in != 0) {
      std::size_t out = 0;
      for (; in < size; ++in) {
        char c = dst[in];
        if (c != '\r') {
          dst[out++] = c;
          continue;
        }
        dst[out++] = '\n';
        if (in + 1 == size) {
          prev_cr_ = true;
        } else if (dst[in + 1] == '\n') {
          ++in;
        }
      }
      size = out;
    }
    end_ += size;
    if (size > 0) return true;
  }
}

bool Tokenizer::Fill() {
  if (capture_ != nullptr) {
    CaptureUpTo(end_);
    capture_from_ = 0;
  }
  pos_ = end_ = 0;
  return ReadMore();
}

// Makes at least n bytes available from pos_ on, unless the input ends
// first. Everything before pos_ has been consumed or copied out, so the
// unread rest moves to the front of the buffer.
bool Tokenizer::Ensure(std::size_t n) {
  if (end_ - pos_ >= n || eof_) return true;
  if (capture_ != nullptr) {
    CaptureUpTo(pos_);
    capture_from_ = 0;
  }
  std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
  while (end_ < n && !eof_) {
    if (!ReadMore()) return false;
  }
  return true;
}

void Tokenizer::CaptureText(TextCapture* capture) {
  capture_ = capture;
  capture_from_ = pos_;
  captured_ = 0;
  capture->text.clear();
  capture->overflow = false;
  capture->complete = false;
}

// Keeps the consumed text bytes before `at`. A little more than the limit is
// kept, so that the end tag's own bytes, cut off at the end, never count.
void Tokenizer::CaptureUpTo(std::size_t at) {
  std::size_t n = at - capture_from_;
  std::size_t room = capture_->limit + kLookahead;
  if (capture_->text.size() < room) {
    capture_->text.append(buf_.get() + capture_from_, std::min(n, room - capture_->text.size()));
  }
  captured_ += n;
  capture_from_ = at;
}

// Called at the end tag's name, just before the byte that follows it: the
// "</" and the name, already consumed, are no part of the text.
void Tokenizer::FinishCapture() {
  CaptureUpTo(pos_);
  std::size_t text = captured_ - 2 - tag_name_.size();
  capture_->overflow = text > capture_->limit;
  capture_->text.resize(std::min(text, capture_->limit));
  capture_->complete = true;
  capture_ = nullptr;
}

TokenType Tokenizer::Fail() {
  stopped_ = true;
  return TokenType::error;
}

// Text seen before a token is reported first, as its own token.
TokenType Tokenizer::Emit(TokenType type) {
  if (text_pending_) {
    text_pending_ = false;
    tag_queued_ = true;
    queued_type_ = type;
    return TokenType::text;
  }
  return type;
}

// What the current (or last) tag holds, each attribute with its cost, is
// checked before every read, when the tag ends and when the input ends: the
// tag only grows, so a tag over the bound fails wherever the chunks of the
// input happen to end. Sets the error when it is.
bool Tokenizer::TagTooLarge() {
  std::size_t kept = tag_name_.size() + ended_attrs_cost_;
  if (attr_count_ > 0) kept += Cost(CurrentAttr());
  if (kept <= kMaxTagBytes) return false;
  error_ = MakeError("html: token too long");
  return true;
}

TokenType Tokenizer::EmitTag() {
  if (TagTooLarge()) return Fail();
  next_attr_ = 0;
  TokenType type = tag_type_;
  if (type == TokenType::end_tag) {
    attr_count_ = 0;  // an end tag's attributes are a parse error and dropped
    ended_attrs_cost_ = 0;
    self_closing_ = false;
    state_ = State::data;
  } else {
    if (self_closing_) type = TokenType::self_closing_tag;
    last_start_tag_ = tag_name_;
    SwitchByTagName();
  }
  return Emit(type);
}

// What the tree builder of a browser would make the tokenizer do after
// these start tags in HTML content. A "/>" does not change it: the standard
// ignores the flag on these elements.
void Tokenizer::SwitchByTagName() {
  std::string_view n = tag_name_;
  if (n == "title" || n == "textarea") {
    state_ = State::rcdata;
  } else if (n == "style" || n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes" ||
             n == "noscript") {
    state_ = State::rawtext;
  } else if (n == "script") {
    state_ = State::script_data;
  } else if (n == "plaintext") {
    state_ = State::plaintext;
  } else {
    state_ = State::data;
  }
}

void Tokenizer::StartTag(TokenType type) {
  tag_type_ = type;
  tag_name_.clear();
  name_overflow_ = false;
  self_closing_ = false;
  attr_count_ = 0;
  ended_attrs_cost_ = 0;
  next_attr_ = 0;
}

void Tokenizer::StartAttribute() {
  // The attribute before this one is complete: its cost is counted once
  // here, not again before every read of a tag with many attributes.
  if (attr_count_ > 0) ended_attrs_cost_ += Cost(CurrentAttr());
  if (attr_count_ == attrs_.size()) {
    attrs_.emplace_back();
  } else {
    attrs_[attr_count_].name.clear();
    attrs_[attr_count_].value.clear();
  }
  ++attr_count_;
}

bool Tokenizer::AppropriateEndTag() const {
  return !name_overflow_ && !last_start_tag_.empty() && tag_name_ == last_start_tag_;
}

TokenType Tokenizer::Next() {
  if (tag_queued_) {
    tag_queued_ = false;
    return queued_type_;
  }
  if (stopped_) return TokenType::error;
  for (;;) {
    if (pos_ == end_ && !eof_) {
      // Text never waits for the next chunk: what there is of it is
      // reported now, so no read happens on its account.
      if (text_pending_) {
        text_pending_ = false;
        return TokenType::text;
      }
      if (TagTooLarge()) return Fail();
      if (!Fill()) return Fail();
      continue;
    }
    if (auto t = Run()) return *t;
  }
}

// The named reference at pos_ (just after an "&") in an attribute value,
// by the standard's attribute rule. False when reading failed.
bool Tokenizer::NamedRefInAttribute() {
  // The longest name has 32 bytes; read ahead until the run of letters and
  // digits ends inside the buffer, or cannot name a reference any more.
  for (;;) {
    std::size_t avail = end_ - pos_;
    std::size_t run = 0;
    while (run < avail && run < kMaxEntityNameLength && IsAlnum(static_cast<unsigned char>(buf_[pos_ + run])))
      ++run;
    if (run < avail || run == kMaxEntityNameLength || eof_) break;
    if (!Ensure(avail + 1)) return false;
  }
  std::string& value = CurrentAttr().value;
  std::string_view ahead(buf_.get() + pos_, end_ - pos_);
  NamedReference ref = MatchNamedReference(ahead);
  value += '&';
  if (ref.length == 0) return true;  // the letters follow as written
  if (ahead[ref.length - 1] != ';' && ref.length < ahead.size() &&
      (ahead[ref.length] == '=' || IsAlnum(static_cast<unsigned char>(ahead[ref.length])))) {
    // "&copy=..." in a URL query: left as written, as browsers do.
    value.append(ahead.substr(0, ref.length));
  } else {
    value.pop_back();
    value.append(ref.text);
  }
  pos_ += ref.length;
  return true;
}

void Tokenizer::NumericRefEnd() {
  AppendUtf8(CurrentAttr().value, NumericReferenceValue(char_code_));
  state_ = return_state_;
}

// Runs the state machine until it has a token, or needs the next chunk
// (std::nullopt). Stays in one loop: most bytes of a tag change the state.
std::optional<TokenType> Tokenizer::Run() {
  const char* buf = buf_.get();
  for (;;) {
    if (pos_ == end_ && !eof_) return std::nullopt;
    int c = pos_ < end_ ? static_cast<unsigned char>(buf[pos_]) : kEof;
    switch (state_) {
      case State::data:
      case State::rcdata:
      case State::rawtext:
      case State::script_data: {
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        const void* lt = std::memchr(buf + pos_, '<', end_ - pos_);
        if (lt == nullptr) {
          text_pending_ = true;
          pos_ = end_;
          continue;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lt) - buf);
        if (at != pos_) text_pending_ = true;
        pos_ = at + 1;
        if (state_ == State::data) {
          state_ = State::tag_open;
        } else if (state_ == State::script_data) {
          state_ = State::script_data_lt;
        } else {
          return_state_ = state_;
          state_ = State::raw_lt;
        }
        continue;
      }

      case State::plaintext:
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        text_pending_ = true;
        pos_ = end_;
        continue;

      case State::tag_open:
        if (c == '!') {
          ++pos_;
          state_ = State::markup_decl_open;
        } else if (c == '/') {
          ++pos_;
          state_ = State::end_tag_open;
        } else if (IsAlpha(c)) {
          StartTag(TokenType::start_tag);
          state_ = State::tag_name;
        } else if (c == '?') {
          state_ = State::bogus_comment;
        } else {
          text_pending_ = true;  // the "<" was text
          state_ = c == kEof ? State::eof : State::data;
        }
        continue;

      case State::end_tag_open:
        if (IsAlpha(c)) {
          StartTag(TokenType::end_tag);
          state_ = State::tag_name;
        } else if (c == '>') {
          ++pos_;  // "</>" is dropped
          state_ = State::data;
        } else if (c == kEof) {
          text_pending_ = true;
          state_ = State::eof;
        } else {
          state_ = State::bogus_comment;
        }
        continue;

      case State::tag_name:
        if (c == kEof) {
          state_ = State::eof;  // a tag cut off by the end of input is dropped
          continue;
        }
        if (!CopyRun<TagNameRun>(buf, &pos_, end_, tag_name_)) continue;
        c = static_cast<unsigned char>(buf[pos_++]);
        if (c == '>') return EmitTag();
        state_ = c == '/' ? State::self_closing_start_tag : State::before_attr_name;
        continue;

      // End tags in RCDATA, RAWTEXT and script text: only the end tag of the
      // element that began the text (the last start tag) ends it; anything
      // else is text. The name is kept only as far as it can still match.
      case State::raw_lt:
        if (c == '/') {
          ++pos_;
          state_ = State::raw_end_tag_open;
        } else {
          text_pending_ = true;
          state_ = return_state_;
        }
        continue;

      case State::raw_end_tag_open:
        if (IsAlpha(c)) {
          StartTag(TokenType::end_tag);
          state_ = State::raw_end_tag_name;
        } else {
          text_pending_ = true;
          state_ = return_state_;
        }
        continue;

      case State::raw_end_tag_name:
        if (IsAlpha(c)) {
          ++pos_;
          if (tag_name_.size() <= last_start_tag_.size()) {
            tag_name_ += Lower(c);
          } else {
            name_overflow_ = true;
          }
          continue;
        }
        if ((IsSpace(c) || c == '/' || c == '>') && AppropriateEndTag()) {
          if (capture_ != nullptr) FinishCapture();
          ++pos_;
          if (c == '>') return EmitTag();
          state_ = c == '/' ? State::self_closing_start_tag : State::before_attr_name;
          continue;
        }
        text_pending_ = true;
        state_ = return_state_;
        continue;

      case State::script_data_lt:
        if (c == '/') {
          ++pos_;
          return_state_ = State::script_data;
          state_ = State::raw_end_tag_open;
        } else if (c == '!') {
          ++pos_;
          text_pending_ = true;
          state_ = State::script_escape_start;
        } else {
          text_pending_ = true;
          state_ = State::script_data;
        }
        continue;

      case State::script_escape_start:
        if (c == '-') {
          ++pos_;
          state_ = State::script_escape_start_dash;
        } else {
          state_ = State::script_data;
        }
        continue;

      case State::script_escape_start_dash:
        if (c == '-') {
          ++pos_;
          state_ = State::script_escaped_dash_dash;
        } else {
          state_ = State::script_data;
        }
        continue;

      case State::script_escaped:
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        text_pending_ = true;
        while (pos_ < end_ && buf[pos_] != '-' && buf[pos_] != '<') ++pos_;
        if (pos_ < end_) {
          state_ = buf[pos_] == '-' ? State::script_escaped_dash : State::script_escaped_lt;
          ++pos_;
        }
        continue;

      case State::script_escaped_dash:
      case State::script_escaped_dash_dash:
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        text_pending_ = true;
        ++pos_;
        if (c == '-') {
          state_ = State::script_escaped_dash_dash;
        } else if (c == '<') {
          state_ = State::script_escaped_lt;
        } else if (c == '>' && state_ == State::script_escaped_dash_dash) {
          state_ = State::script_data;
        } else {
          state_ = State::script_escaped;
        }
        continue;

      case State::script_escaped_lt:
        text_pending_ = true;
        if (c == '/') {
          ++pos_;
          return_state_ = State::script_escaped;
          state_ = State::raw_end_tag_open;
        } else if (IsAlpha(c)) {
          temp_.clear();
          state_ = State::script_double_escape_start;
        } else {
          state_ = State::script_escaped;
        }
        continue;

      case State::script_double_escape_start:
      case State::script_double_escape_end: {
        bool start = state_ == State::script_double_escape_start;
        if (IsSpace(c) || c == '/' || c == '>') {
          ++pos_;
          bool script = temp_ == "script";
          if (start) {
            state_ = script ? State::script_double_escaped : State::script_escaped;
          } else {
            state_ = script ? State::script_escaped : State::script_double_escaped;
          }
        } else if (IsAlpha(c)) {
          ++pos_;
          if (temp_.size() < 7) temp_ += Lower(c);
        } else {
          state_ = start ? State::script_escaped : State::script_double_escaped;
        }
        continue;
      }

      case State::script_double_escaped:
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        text_pending_ = true;
        while (pos_ < end_ && buf[pos_] != '-' && buf[pos_] != '<') ++pos_;
        if (pos_ < end_) {
          state_ = buf[pos_] == '-' ? State::script_double_escaped_dash : State::script_double_escaped_lt;
          ++pos_;
        }
        continue;

      case State::script_double_escaped_dash:
      case State::script_double_escaped_dash_dash:
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        text_pending_ = true;
        ++pos_;
        if (c == '-') {
          state_ = State::script_double_escaped_dash_dash;
        } else if (c == '<') {
          state_ = State::script_double_escaped_lt;
        } else if (c == '>' && state_ == State::script_double_escaped_dash_dash) {
          state_ = State::script_data;
        } else {
          state_ = State::script_double_escaped;
        }
        continue;

      case State::script_double_escaped_lt:
        if (c == '/') {
          ++pos_;
          temp_.clear();
          state_ = State::script_double_escape_end;
        } else {
          state_ = State::script_double_escaped;
        }
        continue;

      case State::before_attr_name:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '/' || c == '>' || c == kEof) {
          state_ = State::after_attr_name;
        } else {
          StartAttribute();
          if (c == '=') {
            ++pos_;
            CurrentAttr().name.push_back('=');
          }
          state_ = State::attr_name;
        }
        continue;

      case State::attr_name:
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        if (!CopyRun<AttrNameRun>(buf, &pos_, end_, CurrentAttr().name)) continue;
        if (buf[pos_] == '=') {
          ++pos_;
          state_ = State::before_attr_value;
        } else {
          state_ = State::after_attr_name;
        }
        continue;

      case State::after_attr_name:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '/') {
          ++pos_;
          state_ = State::self_closing_start_tag;
        } else if (c == '=') {
          ++pos_;
          state_ = State::before_attr_value;
        } else if (c == '>') {
          ++pos_;
          return EmitTag();
        } else if (c == kEof) {
          state_ = State::eof;
        } else {
          StartAttribute();
          state_ = State::attr_name;
        }
        continue;

      case State::before_attr_value:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '"') {
          ++pos_;
          state_ = State::attr_value_dq;
        } else if (c == '\'') {
          ++pos_;
          state_ = State::attr_value_sq;
        } else if (c == '>') {
          ++pos_;
          return EmitTag();
        } else {
          state_ = State::attr_value_unquoted;
        }
        continue;

      case State::attr_value_dq:
      case State::attr_value_sq:
      case State::attr_value_unquoted: {
        if (c == kEof) {
          state_ = State::eof;
          continue;
        }
        std::string& value = CurrentAttr().value;
        bool stopped = state_ == State::attr_value_dq   ? CopyRun<ValueDqRun>(buf, &pos_, end_, value)
                       : state_ == State::attr_value_sq ? CopyRun<ValueSqRun>(buf, &pos_, end_, value)
                                                        : CopyRun<ValueUnquotedRun>(buf, &pos_, end_, value);
        if (!stopped) continue;
        c = static_cast<unsigned char>(buf[pos_++]);
        if (c == '&') {
          return_state_ = state_;
          state_ = State::char_ref;
        } else if (c == '>') {
          return EmitTag();
        } else if (IsSpace(c)) {
          state_ = State::before_attr_name;
        } else {
          state_ = State::after_attr_value_quoted;  // the closing quote
        }
        continue;
      }

      case State::after_attr_value_quoted:
        if (IsSpace(c)) {
          ++pos_;
          state_ = State::before_attr_name;
        } else if (c == '/') {
          ++pos_;
          state_ = State::self_closing_start_tag;
        } else if (c == '>') {
          ++pos_;
          return EmitTag();
        } else if (c == kEof) {
          state_ = State::eof;
        } else {
          state_ = State::before_attr_name;
        }
        continue;

      case State::self_closing_start_tag:
        if (c == '>') {
          ++pos_;
          self_closing_ = true;
          return EmitTag();
        }
        state_ = c == kEof ? State::eof : State::before_attr_name;
        continue;

      case State::char_ref:
        if (c == '#') {
          ++pos_;
          ref_start_ = CurrentAttr().value.size();
          CurrentAttr().value += "&#";
          state_ = State::numeric_ref;
        } else if (IsAlnum(c)) {
          if (!NamedRefInAttribute()) return Fail();
          state_ = return_state_;
        } else {
          CurrentAttr().value += '&';
          state_ = return_state_;
        }
        continue;

      case State::numeric_ref:
        if (c == 'x' || c == 'X') {
          ++pos_;
          CurrentAttr().value += static_cast<char>(c);
          state_ = State::hex_ref_start;
        } else {
          state_ = State::dec_ref_start;
        }
        continue;

      case State::hex_ref_start:
      case State::dec_ref_start:
        if (state_ == State::hex_ref_start ? HexValue(c) >= 0 : IsDigit(c)) {
          // Digits follow: what was written so far gives way to the code point.
          CurrentAttr().value.resize(ref_start_);
          char_code_ = 0;
          state_ = state_ == State::hex_ref_start ? State::hex_ref : State::dec_ref;
        } else {
          state_ = return_state_;  // "&#" or "&#x" stays as written
        }
        continue;

      case State::hex_ref:
      case State::dec_ref: {
        bool hex = state_ == State::hex_ref;
        int d = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (d >= 0) {
          ++pos_;
          // Saturates: anything past U+10FFFF gives U+FFFD either way.
          char_code_ =
              std::min<std::uint32_t>(char_code_ * (hex ? 16 : 10) + static_cast<std::uint32_t>(d), 0x110000);
          continue;
        }
        if (c == ';') ++pos_;
        NumericRefEnd();
        continue;
      }

      case State::markup_decl_open: {
        std::string_view ahead(buf + pos_, end_ - pos_);
        int dashes = StartsWith(ahead, "--", false);
        int doctype = StartsWith(ahead, "doctype", true);
        int cdata = StartsWith(ahead, "[CDATA[", false);
        if (dashes == 1) {
          pos_ += 2;
          state_ = State::comment_start;
        } else if (doctype == 1) {
          pos_ += 7;
          state_ = State::doctype;
        } else if (cdata == 1) {
          // Outside foreign content a CDATA section is a bogus comment.
          pos_ += 7;
          state_ = State::bogus_comment;
        } else if ((dashes < 0 || doctype < 0 || cdata < 0) && !eof_) {
          if (!Ensure(ahead.size() + 1)) return Fail();
        } else {
          state_ = State::bogus_comment;
        }
        continue;
      }

      case State::bogus_comment:
      case State::doctype: {
        // Every doctype state ends at the first ">", quoted identifiers too.
        TokenType type = state_ == State::doctype ? TokenType::doctype : TokenType::comment;
        if (c == kEof) {
          state_ = State::eof;
          return Emit(type);
        }
        const void* gt = std::memchr(buf + pos_, '>', end_ - pos_);
        if (gt == nullptr) {
          pos_ = end_;
          continue;
        }
        pos_ = static_cast<std::size_t>(static_cast<const char*>(gt) - buf) + 1;
        state_ = State::data;
        return Emit(type);
      }

      case State::comment_start:
      case State::comment_start_dash:
        if (c == '-') {
          ++pos_;
          state_ = state_ == State::comment_start ? State::comment_start_dash : State::comment_end;
        } else if (c == '>') {
          ++pos_;  // "<!-->" and "<!--->" are whole comments
          state_ = State::data;
          return Emit(TokenType::comment);
        } else {
          state_ = State::comment;
        }
        continue;

      // The standard's less-than-sign states inside comments only report
      // nested-comment errors; where a comment ends is the same without them.
      case State::comment: {
        if (c == kEof) {
          state_ = State::eof;
          return Emit(TokenType::comment);
        }
        const void* dash = std::memchr(buf + pos_, '-', end_ - pos_);
        if (dash == nullptr) {
          pos_ = end_;
        } else {
          pos_ = static_cast<std::size_t>(static_cast<const char*>(dash) - buf) + 1;
          state_ = State::comment_end_dash;
        }
        continue;
      }

      case State::comment_end_dash:
        if (c == '-') {
          ++pos_;
          state_ = State::comment_end;
        } else if (c == kEof) {
          state_ = State::eof;
          return Emit(TokenType::comment);
        } else {
          state_ = State::comment;
        }
        continue;

      case State::comment_end:
      case State::comment_end_bang:
        if (c == '>') {
          ++pos_;
          state_ = State::data;
          return Emit(TokenType::comment);
        }
        if (c == kEof) {
          state_ = State::eof;
          return Emit(TokenType::comment);
        }
        if (c == '-') {
          ++pos_;
          state_ = state_ == State::comment_end ? State::comment_end : State::comment_end_dash;
        } else if (c == '!' && state_ == State::comment_end) {
          ++pos_;
          state_ = State::comment_end_bang;
        } else {
          state_ = State::comment;
        }
        continue;

      case State::eof:
        if (TagTooLarge()) return Fail();
        if (text_pending_) {
          text_pending_ = false;
          return TokenType::text;
        }
        stopped_ = true;
        error_ = MakeError("EOF", ErrorKind::eof);
        return TokenType::error;
    }
  }
}

}  // namespace platform::html

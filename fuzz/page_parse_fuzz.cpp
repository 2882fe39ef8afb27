// The HTML tokenizer and the head parser over arbitrary bytes, expanded by
// repeat markers into pages of up to 2 MiB. Beyond not crashing, two
// properties: the page does not depend on how the input is cut into chunks,
// and the parser stops asking for input in the chunk that completes the head
// end tag, so the rest of a long page stays unread.
//
// Built twice: page_parse_fuzz expands the markers and reaches depth at a few
// executions a second; page_parse_fast_fuzz (FUZZ_EXPAND_REPEATS=0) takes
// the bytes as they are and explores breadth at thousands a second.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "page/parser.hpp"
#include "repeat_markers.hpp"

#ifndef FUZZ_EXPAND_REPEATS
#define FUZZ_EXPAND_REPEATS 1
#endif

namespace {

// A reader that records where each of its chunks ended.
class RecordingReader final : public platform::io::Reader {
 public:
  RecordingReader(std::string_view data, std::size_t chunk) : data_(data), chunk_(chunk) {}

  platform::Result<std::size_t> Read(std::span<char> buf) override {
    fuzz::Check(!ended_, "no read after the end of input was reported");
    if (buf.empty()) return std::size_t{0};
    std::size_t n = std::min({buf.size(), chunk_, data_.size() - pos_});
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += n;
    if (n == 0)
      ended_ = true;
    else
      ends_.push_back(pos_);
    return n;
  }

  bool ended() const { return ended_; }
  const std::vector<std::size_t>& ends() const { return ends_; }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  std::vector<std::size_t> ends_;
};

void Field(const std::string& s, std::string& out) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

void DumpRecords(const page::Item& item, std::string& out) {
  out += "item(";
  Field(item.ItemID, out), Field(item.ItemType, out), Field(item.ItemProperty, out);
  out += std::to_string(item.depth);
  for (const auto& m : item.meta) {
    out += " meta(";
    Field(m.Property, out), Field(m.Name, out), Field(m.ItemProperty, out), Field(m.Content, out);
    out += ')';
  }
  for (const auto& l : item.link) {
    out += " link(";
    Field(l.Rel, out), Field(l.Type, out), Field(l.ItemProperty, out), Field(l.Title, out),
        Field(l.HRef, out), Field(l.Content, out);
    out += ')';
  }
}

// The whole tree in pre-order, each item's children inside its parentheses;
// a loop rather than recursion, as expanded inputs nest items very deep.
void Dump(const page::Item& root, std::string& out) {
  std::vector<std::pair<const page::Item*, std::size_t>> path{{&root, 0}};
  DumpRecords(root, out);
  while (!path.empty()) {
    auto& [item, next] = path.back();
    if (next == item->children.size()) {
      out += ')';
      path.pop_back();
      continue;
    }
    const page::Item& child = *item->children[next++];
    out += ' ';
    DumpRecords(child, out);
    path.emplace_back(&child, 0);
  }
}

struct Outcome {
  bool page = false;
  std::string dump;
  std::string error;  // "" for none
};

Outcome Run(platform::io::Reader& reader) {
  page::ParseResult r = page::Parse(reader);
  Outcome out;
  out.page = r.page != nullptr;
  if (r.page) Dump(r.page->Head, out.dump);
  if (r.error) out.error = r.error->message;
  fuzz::Check(out.page || r.error, "a page, an error or both");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string expanded = FUZZ_EXPAND_REPEATS ? fuzz::ExpandRepeats(bytes) : std::string();
  std::string_view input = FUZZ_EXPAND_REPEATS ? std::string_view(expanded) : bytes;

  RecordingReader whole(input, input.size() + 1);
  Outcome a = Run(whole);
  // Reading never fails here, so the errors are the end of input, a head
  // that holds too much and a tag over the tokenizer's bound (the byte bound
  // is above what expansion makes).
  bool too_much = a.error.starts_with("head holds more than ") || a.error == "html: token too long";
  fuzz::Check(a.page || too_much, "a page whenever the stream does not fail", a.error);
  fuzz::Check(a.error.empty() || a.error == "unexpected EOF" || too_much, "only the end of input is an error",
              a.error);
  if (a.error == "unexpected EOF") fuzz::Check(whole.ended(), "unexpected EOF only after the input ended");

    // Small and odd chunk sizes put boundaries inside every kind of token.
#if FUZZ_EXPAND_REPEATS
  // One byte at a time only for inputs that expansion left small, to keep
  // each run well inside the time limit.
  std::size_t smallest = input.size() <= (64u << 10) ? 1 : 509;
  const std::size_t chunks[] = {smallest, std::size_t{3} + size % 61};
#else
  // Reading is most of a run's cost here: one cut, of 1 to 7 bytes chosen by
  // the size, cuts as finely over the many runs.
  const std::size_t chunks[] = {std::size_t{1} + size % 7};
#endif
  for (std::size_t chunk : chunks) {
    RecordingReader split(input, chunk);
    Outcome b = Run(split);
    fuzz::Check(a.page == b.page && a.error == b.error, "chunking does not change the outcome", b.error);
    fuzz::Check(a.dump == b.dump, "chunking does not change the page", a.dump + "\n--\n" + b.dump);
    if (!b.error.empty()) continue;

    // Success: the head end tag ends in the last chunk read, so the input cut
    // before that chunk must not hold a complete one.
    fuzz::Check(!split.ended(), "the parse stops before the end of input is asked for");
    const auto& ends = split.ends();
    fuzz::Check(!ends.empty(), "a head end tag needs input");
    std::size_t before = ends.size() >= 2 ? ends[ends.size() - 2] : 0;
    RecordingReader cut(input.substr(0, before), input.size() + 1);
    Outcome c = Run(cut);
    fuzz::Check(c.error == "unexpected EOF", "no chunk is read past the one holding the head end tag",
                "read up to " + std::to_string(ends.back()) + ", the head end tag was complete by " +
                    std::to_string(before));
  }
  return 0;
}

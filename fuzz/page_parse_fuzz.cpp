// The HTML tokenizer and the head parser over arbitrary bytes. Beyond not
// crashing, two properties: the page does not depend on how the input is cut
// into chunks, and the parser stops asking for input in the chunk that
// completes the head end tag, so the rest of a long page stays unread.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "page/parser.hpp"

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

void Dump(const page::Item& item, std::string& out) {
  auto field = [&](const std::string& s) {
    out += std::to_string(s.size());
    out += ':';
    out += s;
  };
  out += "item(";
  field(item.ItemID);
  field(item.ItemType);
  field(item.ItemProperty);
  out += std::to_string(item.depth);
  for (const auto& m : item.meta) {
    out += " meta(";
    field(m.Property), field(m.Name), field(m.ItemProperty), field(m.Content);
    out += ')';
  }
  for (const auto& l : item.link) {
    out += " link(";
    field(l.Rel), field(l.Type), field(l.ItemProperty), field(l.Title), field(l.HRef), field(l.Content);
    out += ')';
  }
  for (const auto& child : item.children) {
    out += ' ';
    Dump(*child, out);
  }
  out += ')';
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
  std::string_view input(reinterpret_cast<const char*>(data), size);

  RecordingReader whole(input, input.size() + 1);
  Outcome a = Run(whole);
  // Reading never fails here, so the only error is the end of input.
  fuzz::Check(a.page, "a page whenever the stream does not fail", a.error);
  fuzz::Check(a.error.empty() || a.error == "unexpected EOF", "only the end of input is an error", a.error);
  if (!a.error.empty()) fuzz::Check(whole.ended(), "unexpected EOF only after the input ended");

  // Small and odd chunk sizes put boundaries inside every kind of token.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3} + size % 61}) {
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

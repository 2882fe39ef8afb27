#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nfo {

// Appends `s` escaped for character data or an attribute value. Characters
// XML cannot carry, and bytes that are not valid UTF-8, become U+FFFD.
void AppendEscaped(std::string& out, std::string_view s);

// An attribute; one with an empty value is left out.
struct Attr {
  std::string_view name;
  std::string_view value;
};

// The start and end tags of a child of the root, with the line break and
// indent before it ("\n  <title>", "</title>"), put together when the
// program is built: a document is mostly such elements, and appending each
// one's pieces one by one cost more than the texts they hold.
template <std::size_t N>
struct ChildTags {
  consteval explicit ChildTags(const char (&name)[N]) {
    constexpr std::string_view kBefore = "\n  <";
    std::size_t o = 0;
    std::size_t c = 0;
    for (char ch : kBefore) open[o++] = ch;
    close[c++] = '<';
    close[c++] = '/';
    for (std::size_t i = 0; i + 1 < N; ++i) {
      open[o++] = name[i];
      close[c++] = name[i];
    }
    open[o] = '>';
    close[c] = '>';
  }
  std::string_view Open() const { return {open, sizeof open}; }
  std::string_view Close() const { return {close, sizeof close}; }

  char open[N + 4] = {};   // "\n  <", the name without its NUL, ">"
  char close[N + 2] = {};  // "</", the name, ">"
};

// Builds the indented XML shared by every document this program writes: two
// spaces per level, each start tag below the root on a line of its own, and
// no short empty-element form.
class XMLWriter {
 public:
  XMLWriter() = default;
  // A writer whose text begins with `prefix` (an XML declaration), with
  // room for `capacity` bytes, so that a document of about that size is
  // never moved to a larger buffer while it grows.
  XMLWriter(std::string_view prefix, std::size_t capacity);

  // Opens an element on its own line (the root needs no line break).
  void Open(std::string_view name, int depth, std::initializer_list<Attr> attrs = {});

  // Closes an element that had child elements: the end tag gets a line of its own.
  void CloseBlock(std::string_view name, int depth);

  void Close(std::string_view name);

  // An element holding character data only, all on one line.
  void Leaf(std::string_view name, int depth, std::string_view text, std::initializer_list<Attr> attrs = {});

  // A child of the root, left out when `text` is empty or `number` is zero.
  template <std::size_t N>
  void LeafIfSet(const ChildTags<N>& tags, std::string_view text) {
    if (!text.empty()) ChildLeaf(tags.Open(), tags.Close(), text);
  }
  template <std::size_t N>
  void LeafIfSet(const ChildTags<N>& tags, int number) {
    if (number != 0) ChildLeaf(tags.Open(), tags.Close(), number);
  }
  // A child of the root, written even when `text` is empty.
  template <std::size_t N>
  void Leaf(const ChildTags<N>& tags, std::string_view text) {
    ChildLeaf(tags.Open(), tags.Close(), text);
  }
  template <std::size_t N>
  void Leaf(const ChildTags<N>& tags, std::string_view text, std::initializer_list<Attr> attrs) {
    ChildLeaf(tags.Open(), tags.Close(), text, attrs);
  }

  std::string Take() { return std::move(out_); }

 private:
  void ChildLeaf(std::string_view open, std::string_view close, std::string_view text);
  void ChildLeaf(std::string_view open, std::string_view close, int number);
  void ChildLeaf(std::string_view open, std::string_view close, std::string_view text,
                 std::initializer_list<Attr> attrs);
  // The attributes of a start tag and its ">".
  void EndStartTag(std::initializer_list<Attr> attrs);
  void NewLine(int depth);

  std::string out_;
};

}  // namespace nfo

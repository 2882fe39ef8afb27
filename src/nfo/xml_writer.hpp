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
  void LeafIfSet(std::string_view name, std::string_view text);
  void LeafIfSet(std::string_view name, int number);

  std::string Take() { return std::move(out_); }

 private:
  void NewLine(int depth);

  std::string out_;
};

}  // namespace nfo

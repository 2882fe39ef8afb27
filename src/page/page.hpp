#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace page {

// One meta element of the head (or of an item).
struct Meta {
  std::string Property;
  std::string Name;
  std::string ItemProperty;
  std::string Content;

  // True when `key` equals Name, Property or ItemProperty.
  bool Contains(std::string_view key) const;
  // Content.
  std::string Value() const;
  // "name:"/"prop:"/"itemprop:" and the first non-empty naming attribute.
  std::string Key() const;
};

// One link element.
struct Link {
  std::string Rel;
  std::string Type;
  std::string ItemProperty;
  std::string Title;
  std::string HRef;
  std::string Content;

  // True when `key` equals Rel, Type, ItemProperty or Title.
  bool Contains(std::string_view key) const;
  // HRef when not empty, else Content.
  std::string Value() const;
  // "rel:"/"type:"/"itemprop:"/"title:" and the first non-empty naming attribute.
  std::string Key() const;
};

// A microdata item, or the page's root item (the head). Items nest as deep
// as the page nests them, so nothing that walks the tree (Find, the
// destructor) recurses. Not copyable; moves are cheap.
struct Item {
  Item() = default;
  Item(Item&&) noexcept = default;
  Item& operator=(Item&&) noexcept = default;
  ~Item();

  std::string ItemID;
  std::string ItemType;
  std::string ItemProperty;

  // The Value of the first meta record whose Contains holds for `key`, else
  // of the first such link record, else "". The first match decides even
  // when its value is empty. Child items are not searched.
  std::string Get(std::string_view key) const;
  // The Values of every matching meta record, then of every matching link.
  std::vector<std::string> GetAll(std::string_view key) const;

  // Filled by the parser; read only by the page model's own queries.
  std::vector<Meta> meta;
  std::vector<Link> link;
  std::vector<std::unique_ptr<Item>> children;
  int depth = 0;
};

// What a page says beside its meta, link and item records; filled only
// when the parser is asked to read more than those (ParseOptions).
struct PageExtras {
  std::string title;    // the head's first title element: references decoded, white space collapsed
  std::string charset;  // the first charset the head declares (meta charset, or http-equiv Content-Type)
};

struct Page {
  Item Head;
  PageExtras extras;
};

// The item's GetAll for each key in turn, concatenated.
std::vector<std::string> GetAll(const Item& item, const std::vector<std::string>& keys);

// The first item, in depth-first pre-order starting with `item` itself, for
// which `pred` holds; nullptr when none does.
const Item* Find(const Item& item, const std::function<bool(const Item&)>& pred);

}  // namespace page

#include "page/page.hpp"

#include <iterator>

namespace page {

bool Meta::Contains(std::string_view key) const {
  return key == Name || key == Property || key == ItemProperty;
}

std::string Meta::Value() const { return Content; }

std::string Meta::Key() const {
  if (!Name.empty()) return "name:" + Name;
  if (!Property.empty()) return "prop:" + Property;
  return "itemprop:" + ItemProperty;
}

bool Link::Contains(std::string_view key) const {
  return key == Rel || key == Type || key == ItemProperty || key == Title;
}

std::string Link::Value() const { return HRef.empty() ? Content : HRef; }

std::string Link::Key() const {
  if (!Rel.empty()) return "rel:" + Rel;
  if (!Type.empty()) return "type:" + Type;
  if (!ItemProperty.empty()) return "itemprop:" + ItemProperty;
  return "title:" + Title;
}

Item::~Item() {
  // The default destructor would recurse once per level of nesting, and a
  // hostile page nests hundreds of thousands of items. Detaching every
  // descendant into one flat list lets each die with no children left.
  if (children.empty()) return;
  std::vector<std::unique_ptr<Item>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<Item> item = std::move(pending.back());
    pending.pop_back();
    std::move(item->children.begin(), item->children.end(), std::back_inserter(pending));
    item->children.clear();
  }
}

std::string Item::Get(std::string_view key) const {
  // The first matching record decides even when its value is empty, and any
  // meta record outranks every link record.
  for (const Meta& m : meta) {
    if (m.Contains(key)) return m.Value();
  }
  for (const Link& l : link) {
    if (l.Contains(key)) return l.Value();
  }
  return {};
}

std::vector<std::string> Item::GetAll(std::string_view key) const {
  std::vector<std::string> values;
  for (const Meta& m : meta) {
    if (m.Contains(key)) values.push_back(m.Value());
  }
  for (const Link& l : link) {
    if (l.Contains(key)) values.push_back(l.Value());
  }
  return values;
}

std::vector<std::string> GetAll(const Item& item, const std::vector<std::string>& keys) {
  std::vector<std::string> values;
  for (const std::string& key : keys) {
    std::vector<std::string> more = item.GetAll(key);
    values.insert(values.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return values;
}

const Item* Find(const Item& item, const std::function<bool(const Item&)>& pred) {
  // Pre-order with an explicit path instead of recursion, for the same
  // reason as in the destructor; each level remembers the next child to try.
  struct Level {
    const Item* item;
    std::size_t next;
  };
  if (pred(item)) return &item;
  std::vector<Level> path{{&item, 0}};
  while (!path.empty()) {
    Level& level = path.back();
    if (level.next == level.item->children.size()) {
      path.pop_back();
      continue;
    }
    const Item& child = *level.item->children[level.next++];
    if (pred(child)) return &child;
    path.push_back({&child, 0});
  }
  return nullptr;
}

}  // namespace page

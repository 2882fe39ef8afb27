#include "page/page.hpp"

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
  if (pred(item)) return &item;
  for (const auto& child : item.children) {
    if (const Item* found = Find(*child, pred)) return found;
  }
  return nullptr;
}

}  // namespace page

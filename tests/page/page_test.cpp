/*
 * Checks the page model, in which an Item holds meta records, link records and child items. Get
 * gives the first match for a key, GetAll gives every match, and Find walks a tree of items in
 * pre-order. Keys match the naming attributes byte for byte, and metas are searched before links
 * whatever order they were added in. The last test builds trees 200,000 levels deep or wide, which
 * Find and the release of items must handle without one call frame per level.
 */
#include "page/page.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace page {
namespace {

using V = std::vector<std::string>;

Meta MakeMeta(std::string property, std::string name, std::string itemprop, std::string content) {
  return Meta{std::move(property), std::move(name), std::move(itemprop), std::move(content)};
}

Link MakeLink(std::string rel, std::string href, std::string content, std::string title = "") {
  Link l;
  l.Rel = std::move(rel);
  l.HRef = std::move(href);
  l.Content = std::move(content);
  l.Title = std::move(title);
  return l;
}

TEST(Item, FirstMatchDecidesEvenWhenEmpty) {
  Item item;
  item.link.push_back(MakeLink("description", "/from-link", ""));
  item.meta.push_back(MakeMeta("", "description", "", ""));
  item.meta.push_back(MakeMeta("", "description", "", "second"));
  // The first matching meta is empty, and Get returns it rather than going on to look for a
  // non-empty value.
  EXPECT_EQ(item.Get("description"), "");
  // GetAll lists both metas before the link even though the link was added first.
  EXPECT_EQ(item.GetAll("description"), (V{"", "second", "/from-link"}));
  EXPECT_EQ(item.Get("Description"), "");  // bytes, case and all
  EXPECT_TRUE(item.GetAll("Description").empty());
}

TEST(Item, MetaOutranksAnEarlierLink) {
  Item item;
  item.link.push_back(MakeLink("image", "/link.png", ""));
  item.meta.push_back(MakeMeta("image", "", "", "/meta.png"));
  EXPECT_EQ(item.Get("image"), "/meta.png");
}

TEST(Item, LinkValueAndKey) {
  struct Case {
    Link link;
    std::string value;
    std::string key;
  } cases[] = {
      {MakeLink("canonical", "/href", "/content"), "/href", "rel:canonical"},
      {MakeLink("", "", "/content", "t"), "/content", "title:t"},
      {MakeLink("", "", ""), "", "title:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Value is HRef when it is set and Content otherwise. With no Rel, Type or ItemProperty, Key
    // is title: plus Title, even when Title is empty.
    EXPECT_EQ(c.link.Value(), c.value);
    EXPECT_EQ(c.link.Key(), c.key);
  }
  Link typed;
  typed.Type = "application/rss+xml";
  typed.ItemProperty = "feed";
  EXPECT_EQ(typed.Key(), "type:application/rss+xml");
  typed.Type.clear();
  // Type comes before ItemProperty in the key; once Type is cleared, the key falls back to
  // itemprop.
  EXPECT_EQ(typed.Key(), "itemprop:feed");
  // HRef and Content are never keys.
  EXPECT_FALSE(MakeLink("", "/href", "/content").Contains("/href"));
}

TEST(Meta, ContainsValueAndKey) {
  Meta m = MakeMeta("og:title", "title", "name", "T");
  EXPECT_TRUE(m.Contains("og:title"));
  EXPECT_TRUE(m.Contains("title"));
  EXPECT_TRUE(m.Contains("name"));
  // Contains tests only the naming attributes, never the content.
  EXPECT_FALSE(m.Contains("T"));
  EXPECT_EQ(m.Value(), "T");
  // Key prefers name, then prop, then itemprop, and is the bare itemprop: when all three are
  // empty, even if content is set.
  EXPECT_EQ(m.Key(), "name:title");
  EXPECT_EQ(MakeMeta("og:title", "", "x", "").Key(), "prop:og:title");
  EXPECT_EQ(MakeMeta("", "", "x", "").Key(), "itemprop:x");
  EXPECT_EQ(MakeMeta("", "", "", "c").Key(), "itemprop:");
}

TEST(Item, EmptyKeyMatchesTheFirstRecordLackingANamingAttribute) {
  Item item;
  item.meta.push_back(MakeMeta("p", "n", "i", "full"));
  item.link.push_back(MakeLink("", "/untitled", ""));
  // The full meta sets all three naming attributes, so it cannot match the empty key, but the link
  // without rel or title can.
  EXPECT_EQ(item.Get(""), "/untitled");
  item.meta.push_back(MakeMeta("p", "", "i", "nameless"));
  // A meta that lacks a name now matches and wins, since metas are searched first.
  EXPECT_EQ(item.Get(""), "nameless");
}

TEST(GetAll, KeysInTurnAndRecordsOnce) {
  Item item;
  item.meta.push_back(MakeMeta("keywords", "keywords", "", "a"));
  item.meta.push_back(MakeMeta("", "tag", "", "b"));
  EXPECT_EQ(item.GetAll("keywords"), (V{"a"}));
  // Each key is looked up in turn and its matches appended, so repeating a key repeats its values.
  EXPECT_EQ(GetAll(item, {"keywords", "keywords"}), (V{"a", "a"}));
  // Keys without matches add nothing, and the order follows the keys, not the records.
  EXPECT_EQ(GetAll(item, {"tag", "keywords", "none"}), (V{"b", "a"}));
  EXPECT_TRUE(GetAll(item, {"none"}).empty());
  EXPECT_TRUE(GetAll(item, {}).empty());
}

TEST(Find, DepthFirstPreOrderFromTheItemItself) {
  // root { a { a1 { } } b }
  Item root;
  auto add = [](Item& parent, std::string type) -> Item& {
    parent.children.push_back(std::make_unique<Item>());
    parent.children.back()->ItemType = std::move(type);
    return *parent.children.back();
  };
  Item& a = add(root, "a");
  add(a, "x");
  add(root, "x");

  std::vector<std::string> visited;
  auto record = [&](const std::string& type) {
    return [&visited, type](const Item& i) {
      visited.push_back(i.ItemType);
      return i.ItemType == type;
    };
  };
  EXPECT_EQ(Find(root, record("x")), a.children[0].get());
  // Find stops at the first match, so the root's later x child is never visited.
  EXPECT_EQ(visited, (V{"", "a", "x"}));

  visited.clear();
  EXPECT_EQ(Find(root, record("none")), nullptr);
  // Without a match every item is visited exactly once, the root first.
  EXPECT_EQ(visited, (V{"", "a", "x", "x"}));

  // The starting item itself is tested before any child.
  EXPECT_EQ(Find(a, [](const Item&) { return true; }), &a);
  Item lone;
  visited.clear();
  EXPECT_EQ(Find(lone, record("none")), nullptr);
  EXPECT_EQ(visited, (V{""}));
}

// Far deeper than the call stack allows for one frame per level.
constexpr int kDeep = 200'000;

// A tree of `count` items below a root: a chain (each the only child of the
// one before), or all of them children of the root.
enum class Shape { chain, siblings };
std::unique_ptr<Item> Tree(Shape shape, int count, const std::string& last_type) {
  auto root = std::make_unique<Item>();
  Item* parent = root.get();
  for (int i = 0; i < count; ++i) {
    parent->children.push_back(std::make_unique<Item>());
    Item& child = *parent->children.back();
    // Only the last item created gets a type, so a match needs Find to reach the deepest or the
    // final item.
    if (i == count - 1) child.ItemType = last_type;
    if (shape == Shape::chain) parent = &child;
  }
  return root;
}

TEST(Find, DeepAndWideTreesAreWalkedWholeAndDropped) {
  for (Shape shape : {Shape::chain, Shape::siblings}) {
    SCOPED_TRACE(shape == Shape::chain ? "chain" : "siblings");
    std::unique_ptr<Item> root = Tree(shape, kDeep, "last");
    int visits = 0;
    const Item* found = Find(*root, [&visits](const Item& i) {
      ++visits;
      return i.ItemType == "last";
    });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ItemType, "last");
    // kDeep + 1 counts the root as well, so no item is skipped or visited twice.
    EXPECT_EQ(visits, kDeep + 1);

    visits = 0;
    EXPECT_EQ(Find(*root,
                   [&visits](const Item&) {
                     ++visits;
                     return false;
                   }),
              nullptr);
    EXPECT_EQ(visits, kDeep + 1);

    // Replacing a deep tree drops the old one; then both go out of scope.
    Item other = std::move(*Tree(shape, kDeep, "other"));
    other = std::move(*root);
    EXPECT_EQ(Find(other, [](const Item& i) { return i.ItemType == "last"; })->ItemType, "last");
  }
}

}  // namespace
}  // namespace page

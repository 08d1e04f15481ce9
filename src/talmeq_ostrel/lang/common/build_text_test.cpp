// Comments, lists and literals of C-family build files.

#include "talmeq_ostrel/lang/common/build_text.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang {
namespace {

using V = std::vector<std::string>;

// The cases check several points. Blanking keeps each length. A block comment keeps its line
// break. A "//" in a URL string, after an escaped quote, or inside a multi-line """ literal is
// left as written.
TEST(BuildText, CommentsAreBlankedAndStringsKept) {
  const std::pair<const char*, const char*> cases[] = {
      {"a // b\nc", "a     \nc"},
      {"a /* b\nc */ d", "a     \n     d"},
      {"url: \"https://x.org/y\" // z", "url: \"https://x.org/y\"     "},
      {"s: \"a \\\" // b\"", "s: \"a \\\" // b\""},
      {"\"\"\"a\n// b\"\"\" c", "\"\"\"a\n// b\"\"\" c"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(without_comments(text), expected) << text;
}

// The cases show what an item is. A trailing comma adds no item. A nested call stays whole. A
// comma inside a string does not split. Text after the closing bracket is ignored. An unclosed
// list runs to the end, and text that does not start with a bracket gives no items.
TEST(BuildText, ItemsOfAListAtItsOwnLevel) {
  const std::pair<const char*, V> cases[] = {
      {"[\"A\", .product(name: \"B\", package: \"c\"), ]",
       {"\"A\"", ".product(name: \"B\", package: \"c\")"}},
      {"(core, util % \"a,b\", x.jvm(y, z)) trailing", {"core", "util % \"a,b\"", "x.jvm(y, z)"}},
      {"(unclosed, list", {"unclosed", "list"}},
      {"no list", {}},
  };
  for (const auto& [text, expected] : cases) {
    V found;
    for (auto item : list_items(text)) found.emplace_back(item);
    EXPECT_EQ(found, expected) << text;
  }
  // labelled finds the value and string_literal strips its quotes. "targets" is absent, so
  // labelled gives nullopt. Two literals joined by "+" are not one literal.
  auto args = list_items("(name: \"Models\", names: [], path : \"P\")");
  EXPECT_EQ(string_literal(*labelled(args, "name")), "Models");
  EXPECT_EQ(string_literal(*labelled(args, "path")), "P");
  EXPECT_EQ(labelled(args, "targets"), std::nullopt);
  EXPECT_EQ(string_literal("\"a\" + \"b\""), std::nullopt);
}

}  // namespace
}  // namespace talmeq_ostrel::lang

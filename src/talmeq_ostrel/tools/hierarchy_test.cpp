// get-type-hierarchy on the shop's three-deep hierarchy Entity <- Product <- DigitalProduct.

#include <gtest/gtest.h>

#include "support/ostrel_shop_fixture.hpp"

namespace talmeq_ostrel::tools {
namespace {

using V = std::vector<std::string>;

class HierarchyTools : public plovet::testing::ShopTools {
 protected:
  // "name@depth" of each item.
  static V levels(const Value& items) {
    V out;
    for (const auto& item : items)
      out.push_back(item["name"].get<std::string>() + "@" +
                    std::to_string(item["depth"].get<int>()));
    return out;
  }
};

// Each case pairs a query with the expected "name@depth" lists, in the order the tool returns
// them; Entity is the root, so it has no ancestors, and DigitalProduct is the leaf, so it has no
// descendants.
TEST_F(HierarchyTools, AncestorsAndDescendantsToTheDepthAsked) {
  struct Case {
    Value args;
    V ancestors, descendants;
  };
  const Case cases[] = {
      {{{"fqn", "shop.models.Product"}}, {"Entity@1"}, {"DigitalProduct@1"}},
      {{{"fqn", "shop.models.Entity"}}, {}, {"Product@1", "DigitalProduct@2"}},
      {{{"fqn", "shop.models.Entity"}, {"depth", 1}}, {}, {"Product@1"}},
      {{{"fqn", "DigitalProduct"}, {"direction", "ancestors"}}, {"Product@1", "Entity@2"}, {}},
      {{{"fqn", "DigitalProduct"}, {"direction", "descendants"}}, {}, {}},
      {{{"fqn", "Entity"}, {"direction", "ancestors"}}, {}, {}},
  };
  for (const auto& c : cases) {
    Value answer = query("get-type-hierarchy", c.args);
    EXPECT_EQ(answer["found"], true) << c.args;
    EXPECT_EQ(levels(answer["ancestors"]), c.ancestors) << c.args;
    EXPECT_EQ(levels(answer["descendants"]), c.descendants) << c.args;
  }
  // The first ancestor is checked field by field, with the file and line from the index and
  // external false.
  Value product =
      query("get-type-hierarchy", {{"fqn", "src.shop.models.DigitalProduct"}})["ancestors"][0];
  EXPECT_EQ(product, (Value{{"name", "Product"},
                            {"fqn", "shop.models.Product"},
                            {"kind", "class"},
                            {"file", "src/shop/models.py"},
                            {"line", 6},
                            {"depth", 1},
                            {"external", false}}));
}

TEST_F(HierarchyTools, OutsideParentsAndUnknownTypes) {
  // ApiError's parent Exception is not indexed, so it appears as an external record named as
  // written, with null kind, file and line.
  Value api = query("get-type-hierarchy", {{"fqn", "src.api.app.ApiError"}});
  EXPECT_EQ(api["type"]["file"], "src/api/app.py");
  EXPECT_EQ(api["ancestors"], (Value::array({{{"name", "Exception"},
                                              {"fqn", "Exception"},
                                              {"kind", nullptr},
                                              {"file", nullptr},
                                              {"line", nullptr},
                                              {"depth", 1},
                                              {"external", true}}})));
  // A name that matches no indexed type and no outside parent is not found, has a null type and
  // has empty lists.
  Value unknown = query("get-type-hierarchy", {{"fqn", "shop.Nothing"}});
  EXPECT_EQ(unknown["found"], false);
  EXPECT_EQ(unknown["type"], nullptr);
  EXPECT_EQ(unknown["ancestors"], Value::array());
  // An unknown direction or a depth of 0 throws a usage error instead of returning an answer.
  EXPECT_THROW(query("get-type-hierarchy", {{"fqn", "Entity"}, {"direction", "up"}}),
               engine::UsageError);
  EXPECT_THROW(query("get-type-hierarchy", {{"fqn", "Entity"}, {"depth", 0}}), engine::UsageError);
}

}  // namespace
}  // namespace talmeq_ostrel::tools

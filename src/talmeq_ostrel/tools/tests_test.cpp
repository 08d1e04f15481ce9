// get-tests-for, get-code-for-test and get-related-files on the shop, one test per module.

#include <gtest/gtest.h>

#include "support/ostrel_shop_fixture.hpp"

namespace talmeq_ostrel::tools {
namespace {

using V = std::vector<std::string>;

// Each test runs tools on the same indexed shop through query(). links() turns a list of records
// into "path relationship" strings.
class TestTools : public plovet::testing::ShopTools {};

TEST_F(TestTools, EachModuleHasItsTestByName) {
  // Each module pairs with the test named after it, and both tools must agree in both directions.
  const std::pair<const char*, const char*> modules[] = {
      {"src/shop/models.py", "tests/test_models.py"},
      {"src/shop/cart.py", "tests/test_cart.py"},
      {"src/shop/pricing.py", "tests/test_pricing.py"},
      {"src/reports/summary.py", "tests/test_summary.py"},
      {"src/api/app.py", "tests/test_app.py"},
  };
  for (const auto& [module, test] : modules) {
    // With include_indirect false, only the "naming" link is left, so the list holds exactly one
    // entry.
    Value direct = query("get-tests-for", {{"path", module}, {"include_indirect", false}});
    EXPECT_EQ(direct["path"], module);
    EXPECT_EQ(links(direct["tests"]), V{std::string(test) + " naming"}) << module;
    Value covers = query("get-code-for-test", {{"path", test}});
    EXPECT_EQ(covers["test_file"], test);
    // The reverse query links the test back to its module with the same relationship, "naming".
    EXPECT_EQ(links(covers["covers"]), V{std::string(module) + " naming"}) << test;
  }
}

TEST_F(TestTools, IndirectTestsReachTheFileThroughImports) {
  // Indirect tests are on by default. cart.py's own test comes first, then the tests that reach it
  // through imports, in path order.
  EXPECT_EQ(links(query("get-tests-for", {{"path", "src/shop/cart.py"}})["tests"]),
            (V{"tests/test_cart.py naming", "tests/test_app.py indirect",
               "tests/test_pricing.py indirect"}));
  // The package file has no tests, direct or indirect, and as a non-test it covers nothing.
  EXPECT_EQ(links(query("get-tests-for", {{"path", "src/shop/__init__.py"}})["tests"]), V{});
  // A test named after nothing still covers what it imports.
  Value code = query("get-code-for-test", {{"path", "tests/test_cart.py"}});
  EXPECT_EQ(code["symbols"], (Value{"shop.cart.Cart", "shop.cart.Cart.add",
                                    "shop.cart.Cart.preview", "shop.cart.Cart.checkout"}));
  EXPECT_EQ(links(query("get-code-for-test", {{"path", "src/shop/__init__.py"}})["covers"]), V{});
}

TEST_F(TestTools, RelatedFilesByRelationship) {
  // The expected list follows get_related_files' fixed order of kinds. pricing.py both imports
  // cart.py and is imported by it, the cycle the transports test reports.
  EXPECT_EQ(links(query("get-related-files", {{"path", "src/shop/cart.py"}})["related"]),
            (V{"src/reports/summary.py imports", "src/shop/models.py imports",
               "src/shop/pricing.py imports", "src/api/app.py imported_by",
               "src/shop/pricing.py imported_by", "tests/test_cart.py imported_by",
               "tests/test_cart.py test", "src/shop/__init__.py sibling",
               "src/shop/models.py sibling", "src/shop/pricing.py sibling"}));
  // Only test and config are asked for, so the other four kinds are dropped.
  EXPECT_EQ(
      links(query("get-related-files", {{"path", "src/api/app.py"},
                                        {"relationship_types", {"test", "config"}}})["related"]),
      (V{"tests/test_app.py test", "src/api/settings.yaml config"}));
  // A test file gets covers instead of test, so summary.py appears twice: once as an import and
  // once as covered code.
  EXPECT_EQ(links(query("get-related-files", {{"path", "tests/test_summary.py"}})["related"]),
            (V{"src/reports/summary.py imports", "src/reports/summary.py covers"}));
  // An unknown relationship name is refused as engine::UsageError, not engine::ToolError.
  EXPECT_THROW(
      query("get-related-files", {{"path", "src/api/app.py"}, {"relationship_types", {"friends"}}}),
      engine::UsageError);
}

TEST_F(TestTools, PathsStayInsideTheIndex) {
  // Every tool resolves its path through indexed_file, so an absolute path, "..", a missing file,
  // "" and a folder all throw ToolError.
  for (const char* tool : {"get-tests-for", "get-code-for-test", "get-related-files"})
    for (const char* path :
         {"/etc/passwd", "../outside.py", "src/../../x.py", "src/shop/missing.py", "", "src/shop"})
      EXPECT_THROW(query(tool, {{"path", path}}), engine::ToolError) << tool << " " << path;
  // The answer echoes the normalized indexed path, not the path as given.
  EXPECT_EQ(query("get-tests-for",
                  {{"path", "./src//shop/cart.py"}, {"include_indirect", false}})["path"],
            "src/shop/cart.py");
}

}  // namespace
}  // namespace talmeq_ostrel::tools

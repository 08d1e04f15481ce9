// Same-package use without an import counts for tests, related files and impact.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::graph {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

// Each expectation below depends on same-package use counting as an importer, as this file's
// heading states.
TEST(SamePackage, UseWithoutAnImportCountsAsAnImporter) {
  IndexedRepo repo(plovet::testing::same_package_repo());
  auto tests = [&](const char* path) {
    auto answer = repo.query("get-tests-for", {{"path", path}});
    // Only the path of each returned test is compared.
    return IndexedRepo::column(answer["tests"], "path");
  };
  EXPECT_EQ(tests("src/main/java/com/acme/shop/Product.java"),
            V{"src/test/java/com/acme/shop/ShopFlowTest.java"});
  EXPECT_EQ(tests("svc/user.go"), V{"svc/flow_test.go"});
  EXPECT_EQ(tests("svc/store.go"), V{"svc/flow_test.go"});

  // Cart.java is expected among the affected files and the test among the affected tests, in two
  // separate lists.
  auto impact = repo.query("analyze-impact", {{"fqn", "com.acme.shop.Product"}});
  EXPECT_EQ(impact["affected_files"],
            (IndexedRepo::Value{"src/main/java/com/acme/shop/Cart.java"}));
  EXPECT_EQ(impact["affected_tests"],
            (IndexedRepo::Value{"src/test/java/com/acme/shop/ShopFlowTest.java"}));

  // Limiting relationship_types to imported_by means Invoice.cs must be reported as an importer of
  // Order.cs.
  auto related = repo.query("get-related-files", {{"path", "App/Models/Order.cs"},
                                                  {"relationship_types", V{"imported_by"}}});
  EXPECT_EQ(IndexedRepo::column(related["related"], "path"), V{"App/Billing/Invoice.cs"});
}

}  // namespace
}  // namespace talmeq_ostrel::graph

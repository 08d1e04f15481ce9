// Parents resolved through the child file's imports, and test classes kept out of the hierarchy
// of the code they stand in for.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::hierarchy {
namespace {

using V = std::vector<std::string>;

TEST(HierarchyRepo, ParentsResolveThroughImportsAndNeverToATestDouble) {
  plovet::testing::IndexedRepo repo(plovet::testing::hierarchy_repo());
  auto related = [&](const char* fqn, const char* direction) {
    return repo.related(fqn, direction);
  };
  EXPECT_EQ(
      related("flask.app.Flask", "descendants"),
      (V{"examples.app.MyFlask", "tests.test_basic.CustomFlask", "tests.test_json.JsonFlask"}));
  EXPECT_EQ(related("tests.conftest.Flask", "descendants"), V{});
  EXPECT_EQ(related("examples.app.Plugin", "ancestors"), V{"Base (external)"});
  EXPECT_EQ(related("com.acme.web.Order", "ancestors"), V{"com.acme.model.Entity"});
}

}  // namespace
}  // namespace talmeq_ostrel::hierarchy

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

// Python parents named through import aliases (`from m import Base as B`, `import m as alias`)
// are the types imported under them; one outside the project is known by its own name.
TEST(HierarchyRepo, PythonParentsNamedThroughAnAlias) {
  plovet::testing::IndexedRepo repo({
      {"shop/__init__.py", ""},
      {"shop/base.py", "class Base:\n    pass\n"},
      {"shop/views.py",
       "from shop.base import Base as B\nimport shop.base as sb\n"
       "from django.views import View as DjangoView\n\n\nclass A(B):\n    pass\n\n\n"
       "class C(sb.Base):\n    pass\n\n\nclass D(DjangoView):\n    pass\n"},
  });
  EXPECT_EQ(repo.related("shop.base.Base", "descendants"), (V{"shop.views.A", "shop.views.C"}));
  EXPECT_EQ(repo.related("shop.views.D", "ancestors"), V{"django.views.View (external)"});
}

// A package alias reaches a type its package takes from a subpackage with all its names, which in
// turn imports it by name from its module (`import networkx as nx`, `nx.DiGraph`).
TEST(HierarchyRepo, PythonParentThroughAPackageAliasAndItsReExports) {
  plovet::testing::IndexedRepo repo({
      {"graphs/__init__.py", "from graphs.classes import *\n"},
      {"graphs/classes/__init__.py", "from .digraph import DiGraph\n"},
      {"graphs/classes/digraph.py", "class DiGraph:\n    pass\n"},
      {"graphs/algorithms/__init__.py", ""},
      {"graphs/algorithms/planarity.py",
       "import graphs as nx\n\n\nclass PlanarEmbedding(nx.DiGraph):\n    pass\n"},
  });
  EXPECT_EQ(repo.related("graphs.classes.digraph.DiGraph", "descendants"),
            V{"graphs.algorithms.planarity.PlanarEmbedding"});
}

}  // namespace
}  // namespace talmeq_ostrel::hierarchy

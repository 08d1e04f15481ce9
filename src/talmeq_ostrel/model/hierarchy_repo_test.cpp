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

// A parent named through an import alias is the type imported under it, in each language that
// gives imports an alias: the original type counts the child among its descendants, and the
// parent is no outside type named by the alias.
TEST(HierarchyRepo, ParentsNamedThroughAnAliasAreTheTypesImported) {
  struct Case {
    const char* language;
    plovet::testing::RepoFiles files;
    const char* type;           // the type imported under an alias
    const char* child;          // the type naming it as a parent through the alias
    V ancestors;                // the child's
    const char* outside_child;  // a type whose parent, outside, is named through an alias
    const char* outside;        // that parent, by its own name
  };
  const Case cases[] = {
      {"typescript",
       {{"src/shapes/base.ts",
         "export class Base {}\n\nexport interface Named {\n  name: string;\n}\n"},
        {"src/app/circle.ts",
         "import {\n  Base as Shape,\n  type Named as HasName,\n} from '../shapes/base';\n\n"
         "import { Component as ReactComponent } from 'react';\n\n"
         "export class Circle extends Shape implements HasName {\n  name = 'c';\n}\n\n"
         "export class View extends ReactComponent {}\n"}},
       "src.shapes.base.Base",
       "src.app.circle.Circle",
       {"src.shapes.base.Base", "src.shapes.base.Named"},
       "src.app.circle.View",
       "Component"},
      {"javascript",
       {{"src/shapes/base.js", "export class Base {}\n"},
        {"src/app/circle.js",
         "import { Base as Shape } from '../shapes/base.js';\n"
         "import { Component as ReactComponent } from 'react';\n\n"
         "export class Circle extends Shape {}\n\nexport class View extends ReactComponent {}\n"}},
       "src.shapes.base.Base",
       "src.app.circle.Circle",
       {"src.shapes.base.Base"},
       "src.app.circle.View",
       "Component"},
      {"csharp",
       {{"Shapes/Base.cs",
         "namespace Shop.Shapes\n{\n    public class Base { }\n\n"
         "    public interface INamed { }\n}\n"},
        {"App/Circle.cs",
         "global using Named = Shop.Shapes.INamed;\nusing Shape = Shop.Shapes.Base;\n"
         "using Ctl = Microsoft.AspNetCore.Mvc.Controller;\n\n"
         "namespace Shop.App\n{\n    public class Circle : Shape, Named { }\n\n"
         "    public class Home : Ctl { }\n}\n"}},
       "Shop.Shapes.Base",
       "Shop.App.Circle",
       {"Shop.Shapes.Base", "Shop.Shapes.INamed"},
       "Shop.App.Home",
       "Microsoft.AspNetCore.Mvc.Controller"},
      {"rust",
       {{"Cargo.toml", "[package]\nname = \"shop\"\nversion = \"0.1.0\"\n"},
        {"src/lib.rs", "pub mod shapes;\npub mod circle;\n"},
        {"src/shapes.rs", "pub trait Area {\n    fn area(&self) -> f64;\n}\n"},
        {"src/circle.rs",
         "use crate::shapes::{Area as HasArea};\nuse std::fmt::Display as Show;\n\n"
         "pub struct Circle;\n\n"
         "impl HasArea for Circle {\n    fn area(&self) -> f64 {\n        1.0\n    }\n}\n\n"
         "impl Show for Circle {\n"
         "    fn fmt(&self, _: &mut std::fmt::Formatter) -> std::fmt::Result {\n"
         "        Ok(())\n    }\n}\n"}},
       "src.shapes.Area",
       "src.circle.Circle",
       {"src.shapes.Area", "std::fmt::Display (external)"},
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    plovet::testing::IndexedRepo repo(c.files);
    EXPECT_EQ(repo.related(c.type, "descendants"), V{c.child});
    EXPECT_EQ(repo.related(c.child, "ancestors"), c.ancestors);
    if (c.outside_child)
      EXPECT_EQ(repo.related(c.outside_child, "ancestors"),
                V{std::string(c.outside) + " (external)"});
  }
}

}  // namespace
}  // namespace talmeq_ostrel::hierarchy

// C# projects: a byte-order mark, using of the project's own namespaces, file-scoped namespaces,
// generic constraints, top-level statements, override methods and names used only in views.

#include "talmeq_ostrel/lang/csharp/csharp_source.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_tools.hpp"
#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {
namespace {

using plovet::testing::call_tool;
using plovet::testing::write_file;
using V = std::vector<std::string>;

// A web project and its tests: Catalog.Domain declared in two files (block and file-scoped form),
// a repository with a generic constraint, a Program.cs of top-level statements, a view.
void write_solution(const std::filesystem::path& dir) {
  // Item.cs starts with a UTF-8 byte-order mark and uses the file-scoped form. It has an override
  // method, and Label is called only from the view.
  write_file(dir / "src/Catalog/Domain/Item.cs",
             "\xEF\xBB\xBFusing System;\n\nnamespace Catalog.Domain;\n\npublic class Item : "
             "IAggregateRoot\n{\n    public override string ToString() { return \"\"; }\n"
             "    public string Label() { return \"\"; }\n}\n");
  // Roots.cs declares the same namespace in block form, so a using of Catalog.Domain must resolve
  // to two files.
  write_file(dir / "src/Catalog/Domain/Roots.cs",
             "namespace Catalog.Domain\n{\n    public interface IAggregateRoot {}\n"
             "    public interface IRepository<T> {}\n}\n");
  // The constraint after the parents is what ctags glues onto the parent name; the hierarchy check
  // below expects it gone.
  write_file(dir / "src/Catalog/Infra/Repository.cs",
             "\xEF\xBB\xBFusing Catalog.Domain;\n\nnamespace Catalog.Infra;\n\n"
             "public class Repository<T> : IRepository<T> where T : IAggregateRoot\n{\n}\n");
  // Program.cs holds only top-level statements, which must yield no symbols.
  write_file(dir / "src/Catalog/Program.cs",
             "using Catalog.Infra;\n\nvar builder = WebApplication.CreateBuilder(args);\n"
             "builder.Services.AddScoped(typeof(Repository<>));\nvar app = builder.Build();\n"
             "app.Run();\n");
  // The view is the only caller of Label, which the dead-code check below relies on.
  write_file(dir / "src/Catalog/Views/Index.cshtml", "@model Item\n<p>@Model.Label()</p>\n");
  // The test project uses Catalog.Domain and constructs Item, which links it to Item.cs for
  // get-tests-for.
  write_file(dir / "tests/Catalog.Tests/ItemTests.cs",
             "using Catalog.Domain;\n\nnamespace Catalog.Tests;\n\npublic class ItemTests\n{\n"
             "    public void Builds() { new Item(); }\n}\n");
}

TEST(CSharpProjects, NamespacesConstraintsAndTopLevelStatements) {
  plovet::testing::TempDir dir;
  write_solution(dir.path());
  // The tree is indexed once, before any tool queries it.
  indexer::refresh_locked(dir.path());

  Value imports =
      call_tool(dir.path(), "get-file-imports", {{"path", "src/Catalog/Infra/Repository.cs"}});
  V resolved;
  for (const auto& i : imports["imports"])
    resolved.push_back(i["module"].get<std::string>() + " -> " +
                       (i["resolved"].is_null() ? "" : i["resolved"].get<std::string>()));
  // The using is stored once per declaring file, in path order, each entry with the same module.
  EXPECT_EQ(resolved, (V{"Catalog.Domain -> src/Catalog/Domain/Item.cs",
                         "Catalog.Domain -> src/Catalog/Domain/Roots.cs"}));

  Value tests = call_tool(dir.path(), "get-tests-for", {{"path", "src/Catalog/Domain/Item.cs"}});
  EXPECT_NE(tests.dump().find("tests/Catalog.Tests/ItemTests.cs"), std::string::npos) << tests;

  Value repo = call_tool(dir.path(), "get-type-hierarchy", {{"fqn", "Catalog.Infra.Repository"}});
  EXPECT_EQ(repo["found"], true) << repo;
  V parents;
  for (const auto& a : repo["ancestors"]) parents.push_back(a["name"].get<std::string>());
  // The only ancestor is IRepository, without the constraint text glued to it.
  EXPECT_EQ(parents, (V{"IRepository"}));

  Value program = call_tool(dir.path(), "get-file-symbols", {{"path", "src/Catalog/Program.cs"}});
  // Every tag ctags reports for Program.cs is a top-level statement, so none remain.
  EXPECT_EQ(program["symbols"], Value::array()) << program;

  Value dead = call_tool(dir.path(), "get-dead-code", Value::object());
  // Nothing may be reported dead: the override method and the method used only in the view must
  // both count as used.
  EXPECT_EQ(dead["symbols"], Value::array()) << dead;
}

}  // namespace
}  // namespace talmeq_ostrel::tools

// An sbt build of several projects, as Scala libraries lay it out: a project in its own folder and
// one in a folder its `file(...)` names, a package split over two clauses, imports of several
// names at once, renamed, wildcard and given, an object imported by the file that defines it
// while another project's file has the same name, and a spec beside its class.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "talmeq_ostrel/lang/scala/imports.hpp"
#include "talmeq_ostrel/lang/scala/sbt.hpp"

namespace talmeq_ostrel::lang::scala {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

constexpr const char* kItem = "core/src/main/scala/shop/model/Item.scala";
constexpr const char* kCoreCodecs = "core/src/main/scala/shop/codecs/Codecs.scala";
constexpr const char* kJsonCodecs = "json/circe/src/main/scala/shop/json/Codecs.scala";

plovet::testing::RepoFiles scala_repo() {
  return {
      {"build.sbt",
       "lazy val root = (project in file(\".\")).aggregate(core, json, util)\n\n"
       "lazy val core = project\n  .settings(name := \"core\")\n  // .dependsOn(json)\n\n"
       "lazy val util = project\n\n"
       "lazy val json: Project = (project in file(\"json/circe\"))\n"
       "  .dependsOn(core, util % \"test->test\")\n"},
      // A project that json declares it depends on, though no file of json imports it.
      {"util/src/main/scala/shop/tools/Retry.scala", "package shop.tools\n\nobject Retry\n"},
      {kItem,
       "package shop\npackage model\n\ntrait Priced\ntrait Named\nabstract class Base(id: Int)\n\n"
       "case class Item(name: String) extends Base(1) with Priced with Named\n\n"
       "object Catalog extends Priced, Named\n\n"
       "enum Color extends Named {\n  case Red, Green\n}\n"},
      {kCoreCodecs,
       "package shop.codecs\n\nobject Codecs {\n  def encode(i: Int): String = i.toString\n}\n"},
      {kJsonCodecs,
       "package shop.json\n\nimport shop.model.{Item, Priced => P}\nimport shop.model.Color as C\n"
       "import shop.codecs.Codecs.*\nimport scala.util.{\n  Try,\n  Success\n}\n"
       "import io.circe._\nimport shop.util._\nimport shop._\n\nobject Codecs {\n  val item = "
       "Item(\"x\")\n}\n\n"
       "class JsonItem extends P\n\nclass Use {\n  import Codecs._\n  def run = item\n}\n"},
      {"core/src/test/scala/shop/model/ItemSpec.scala",
       "package shop.model\n\nimport zio.test._\n\nclass ItemSpec {\n  val item = "
       "Item(\"a\")\n}\n"},
      // A package object a project adds to a library's package for its own tests.
      {"json/circe/src/test/scala/zio/test/package.scala",
       "package zio\n\npackage object test {\n  def check = 1\n}\n"},
  };
}

class ScalaRepo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(scala_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

TEST_F(ScalaRepo, ImportedNamesResolveByPackageAndNameAcrossProjects) {
  EXPECT_EQ(
      repo_->imports_of(kJsonCodecs),
      (V{"shop.model.Item -> " + std::string(kItem), "shop.model.Priced -> " + std::string(kItem),
         "shop.model.Color -> " + std::string(kItem),
         "shop.codecs.Codecs.* -> " + std::string(kCoreCodecs), "scala.util.Try -> -",
         "scala.util.Success -> -", "io.circe._ -> -", "shop.util._ -> -", "shop._ -> -",
         // The file's own object, never the same-named file of the other project.
         "Codecs._ -> " + std::string(kJsonCodecs)}));
}

TEST_F(ScalaRepo, TestSourcesAreSeenOnlyFromTheirProject) {
  EXPECT_EQ(repo_->imports_of("core/src/test/scala/shop/model/ItemSpec.scala"),
            V{"zio.test._ -> -"});
  // Outside the repository: a library's package, though tests add to it and the code's packages
  // share its first name; inside: a package of the code, which no file stands for.
  auto answer = repo_->query("get-file-imports", {{"path", kJsonCodecs}});
  V external;
  for (const auto& i : answer["imports"])
    if (i["external"] == true) external.push_back(i["module"].get<std::string>());
  EXPECT_EQ(external, (V{"scala.util.Try", "scala.util.Success", "io.circe._", "shop.util._"}));
}

TEST_F(ScalaRepo, ExtendsWithAndCommaListsGiveTheHierarchy) {
  EXPECT_EQ(repo_->related("shop.model.Item", "ancestors"),
            (V{"shop.model.Base", "shop.model.Priced", "shop.model.Named"}));
  EXPECT_EQ(repo_->related("shop.model.Priced", "descendants"),
            (V{"shop.model.Item", "shop.model.Catalog", "shop.json.JsonItem"}));
  EXPECT_EQ(repo_->related("shop.model.Named", "descendants"),
            (V{"shop.model.Item", "shop.model.Catalog", "shop.model.Color"}));
}

TEST_F(ScalaRepo, SbtProjectsAreComponents) {
  EXPECT_EQ(IndexedRepo::column(repo_->query("get-components")["components"], "path"),
            (V{".", "core", "json/circe", "util"}));
}

TEST_F(ScalaRepo, DependsOnGivesTheEdgesBetweenProjects) {
  EXPECT_EQ(repo_->dependencies(),
            (V{"json/circe -> core 4 declared", "json/circe -> util 0 declared"}));
  EXPECT_EQ(repo_->query("find-circular-dependencies")["count"], 0);
}

TEST_F(ScalaRepo, SpecsAreLinkedToTheirClass) {
  auto answer = repo_->query("get-tests-for", {{"path", kItem}, {"include_indirect", false}});
  EXPECT_EQ(IndexedRepo::column(answer["tests"], "path"),
            V{"core/src/test/scala/shop/model/ItemSpec.scala"});
}

TEST(ScalaImports, EachNamedMemberIsAnImport) {
  const std::pair<const char*, V> cases[] = {
      {"import a.b.C", {"a.b.C"}},
      {"import a.b.{C, D => E, F as G, H => _}", {"a.b.C", "a.b.D", "a.b.F"}},
      {"import a.b.C as D", {"a.b.C"}},
      {"import a.b._, c.d.E", {"a.b._", "c.d.E"}},
      {"import a.b.{given, *}", {"a.b.given", "a.b.*"}},
      {"import a.b.{given Ordering[?], C}", {"a.b.given", "a.b.C"}},
      {"  import a.b.{\n    C,\n    D // last\n  }\nval x = 1", {"a.b.C", "a.b.D"}},
      {"val important = 1", {}},
  };
  for (const auto& [text, expected] : cases) {
    V found;
    for (const auto& i : read_imports(text)) found.push_back(i.module);
    EXPECT_EQ(found, expected) << text;
  }
}

TEST(SbtProjects, FoldersByFileOrByName) {
  EXPECT_EQ(
      project_folders("lazy val root = (project in file(\".\"))\n"
                      "lazy val core = project\n"
                      "lazy val json: ProjectMatrix = (projectMatrix in file(\"json/circe\"))\n"
                      "lazy val cli = project.in(file(\"tools/cli\"))\n"
                      "lazy val version = \"1.0\"\n",
                      "lib"),
      (V{"lib/core", "lib/json/circe", "lib/tools/cli"}));
}

TEST(SbtProjects, DependenciesOfEachProjectsChain) {
  V found;
  for (const auto& d : project_dependencies(
           "lazy val root = (project in file(\".\")).dependsOn(core)\n"
           "lazy val core: ProjectMatrix = (projectMatrix in file(\"core\"))\n"
           "  .settings(Test / test := (Test / test).dependsOn(server / start).value,\n"
           "    doc := doc.dependsOn(server).value)\n"
           "  .dependsOn(\n    macros % \"compile->compile;test->test\", // the macros\n"
           "    LocalProject(\"x\"), scala.util % Test\n  )\n"
           "lazy val macros = project.dependsOn(/* server */)\n"
           "lazy val server = project.in(file(\"srv\"))\n"
           "lazy val core3 = core.jvm(scala3).dependsOn(server.jvm(scala3) % Test)\n"
           "lazy val settings = Seq(\n  run := run.dependsOn(core).value\n)\n",
           "lib"))
    found.push_back(d.from + " -> " + d.to);
  EXPECT_EQ(found, (V{"lib -> lib/core", "lib/core -> lib/macros", "lib/core -> lib/srv"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::scala

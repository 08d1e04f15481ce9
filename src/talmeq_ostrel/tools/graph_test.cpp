// get-components, get-dependencies and find-circular-dependencies on the shop.

#include <gtest/gtest.h>

#include "support/ostrel_shop_fixture.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {
namespace {

using V = std::vector<std::string>;

// Takes query and column from ShopTools, which run the tools on an indexed sample repository.
class GraphTools : public plovet::testing::ShopTools {};

TEST_F(GraphTools, ComponentsAreTheFoldersUnderTheSourceRoot) {
  Value all = query("get-components")["components"];
  EXPECT_EQ(column(all, "name"), (V{"src/api", "src/reports", "src/shop", "tests"}));
  // all[0] is src/api because components come in name order.
  Value api = all[0];
  EXPECT_EQ(api["path"], "src/api");
  // No manifest sits directly in src/api, so manifest is null. Its languages, python 2 and yaml 1,
  // add up to its file_count of 3.
  EXPECT_EQ(api["manifest"], nullptr);
  EXPECT_EQ(api["languages"], (Value{{"python", 2}, {"yaml", 1}}));
  EXPECT_EQ(api["file_count"], 3);
  EXPECT_EQ(api["symbol_count"], 5);  // app, ApiError, show_cart, add_to_cart, health
  EXPECT_EQ(all[3]["file_count"], 5);
}

TEST_F(GraphTools, DependenciesBetweenComponentsAndOutside) {
  Value all = query("get-dependencies");
  EXPECT_EQ(all["component"], nullptr);
  V edges;
  // Each edge is written as "source -> target count". The order is by source, then by target;
  // tests imports src/shop three times.
  for (const auto& d : all["dependencies"])
    edges.push_back(d["source"].get<std::string>() + " -> " + d["target"].get<std::string>() + " " +
                    std::to_string(d["import_count"].get<int>()));
  EXPECT_EQ(edges,
            (V{"src/api -> src/shop 1", "src/reports -> src/shop 1", "src/shop -> src/reports 1",
               "tests -> src/api 1", "tests -> src/reports 1", "tests -> src/shop 3"}));
  // Only src/api reaches outside the repository, with a single import of flask.
  EXPECT_EQ(all["external"],
            (Value::array({{{"source", "src/api"}, {"module", "flask"}, {"count", 1}}})));

  // Filtering to src/shop keeps only the edges that start there, so the incoming edges from
  // src/api, src/reports and tests disappear.
  Value shop = query("get-dependencies", {{"component", "src/shop"}});
  EXPECT_EQ(shop["component"], "src/shop");
  EXPECT_EQ(shop["dependencies"], (Value::array({{{"source", "src/shop"},
                                                  {"target", "src/reports"},
                                                  {"import_count", 1},
                                                  {"declared", false}}})));
  // A component without external imports answers an empty array, not a missing member.
  EXPECT_EQ(shop["external"], Value::array());
  // A well-formed name of a component that does not exist is a ToolError, not a UsageError.
  EXPECT_THROW(query("get-dependencies", {{"component", "nowhere"}}), engine::ToolError);
}

TEST_F(GraphTools, ExactlyTheCyclesTheShopHolds) {
  Value components = query("find-circular-dependencies");
  // The opposing edges src/shop -> src/reports and src/reports -> src/shop form the one component
  // cycle, and its length equals its 2 nodes.
  EXPECT_EQ(
      components,
      (Value{{"level", "component"},
             {"count", 1},
             {"cycles", Value::array({{{"nodes", {"src/reports", "src/shop"}}, {"length", 2}}})}}));
  Value files = query("find-circular-dependencies", {{"level", "file"}});
  EXPECT_EQ(files["count"], 1);
  // At file level the one cycle runs between cart.py and pricing.py.
  EXPECT_EQ(files["cycles"][0]["nodes"], (Value{"src/shop/cart.py", "src/shop/pricing.py"}));
  // "module" is not an accepted level, so it is refused as UsageError before any graph is built.
  EXPECT_THROW(query("find-circular-dependencies", {{"level", "module"}}), engine::UsageError);
}

// Each folder with its own package.json becomes a component, and README.md falls to ".". The
// import from web into api gives a single edge and no edge back, so there is no cycle.
TEST_F(GraphTools, WithManifestsInTwoFoldersEachIsAComponent) {
  plovet::testing::TempDir dir;
  for (const char* path : {"packages/web/package.json", "packages/api/package.json"})
    plovet::testing::write_file(dir / path, "{}\n");
  plovet::testing::write_file(dir / "packages/web/src/index.ts",
                              "import { serve } from '../../api/src/serve';\n");
  plovet::testing::write_file(dir / "packages/api/src/serve.ts", "export function serve() {}\n");
  plovet::testing::write_file(dir / "README.md", "# two packages\n");
  // The temporary repository is indexed first, so that Db::open reads a filled index.
  indexer::refresh_locked(dir.path());
  auto db = store::Db::open(dir.path(), false);
  // Only db and root are set, which leaves abandoned empty and stale null.
  engine::Context ctx{db, dir.path()};
  // The handler is called directly, without argument checks, so an empty object stands for no
  // arguments.
  Value components = get_components(ctx, Value::object())["components"];
  EXPECT_EQ(column(components, "name"), (V{".", "packages/api", "packages/web"}));
  EXPECT_EQ(components[1]["manifest"], "packages/api/package.json");
  EXPECT_EQ(components[0]["manifest"], nullptr);
  EXPECT_EQ(get_dependencies(ctx, Value::object())["dependencies"],
            (Value::array({{{"source", "packages/web"},
                            {"target", "packages/api"},
                            {"import_count", 1},
                            {"declared", false}}})));
  EXPECT_EQ(find_circular_dependencies(ctx, {{"level", "component"}})["count"], 0);
}

// Each case lists the files of a fresh repository and the exact component names expected from it.
// Hidden folders, and folders that hold no code even with a manifest, must not become components.
TEST_F(GraphTools, HiddenFoldersAndFoldersWithoutCodeAreNeverComponents) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    V components;
  };
  const Case cases[] = {
      {"one manifest: the folders under src/",
       {{"pom.xml", "<project/>\n"},
        {"src/main/java/App.java", "class App {}\n"},
        {"src/test/java/AppTest.java", "class AppTest {}\n"},
        {"src/main/resources/application.yml", "a: 1\n"},
        {"src/assets/logo.svg", "<svg/>\n"},
        {".github/workflows/ci.yml", "on: push\n"},
        {".devcontainer/devcontainer.json", "{}\n"},
        {".mvn/wrapper/maven-wrapper.properties", "a=1\n"},
        {"gradle/wrapper/gradle-wrapper.properties", "a=1\n"},
        {"k8s/deploy.yaml", "kind: Deployment\n"},
        {".tools/lint.py", "print(1)\n"}},
       {".", "src/main", "src/test"}},
      {"manifests in a hidden folder and a folder without code do not count",
       {{"api/package.json", "{}\n"},
        {"api/index.js", "module.exports = {};\n"},
        {"web/package.json", "{}\n"},
        {"web/main.ts", "export {};\n"},
        {"docs/package.json", "{}\n"},
        {"docs/intro.md", "# Intro\n"},
        {".devcontainer/package.json", "{}\n"},
        {".devcontainer/setup.js", "1;\n"}},
       {".", "api", "web"}},
      {"no manifest split: each of src/, lib/ and app/ is split, an assets folder is none",
       {{"package.json", "{}\n"},
        {"app/layout.tsx", "export default function Layout() {}\n"},
        {"app/product/page.tsx", "export default function Page() {}\n"},
        {"app/fonts/Inter.ttf", "font\n"},
        {"lib/shopify/index.ts", "export const a = 1;\n"},
        {"lib/utils.ts", "export const b = 1;\n"},
        {"components/cart/modal.tsx", "export const c = 1;\n"}},
       {".", "app", "app/product", "components", "lib", "lib/shopify"}},
  };
  for (const auto& c : cases) {
    plovet::testing::TempDir dir;
    // Each case gets its own temporary directory, so the indexes of different cases never mix.
    for (const auto& [path, text] : c.files) plovet::testing::write_file(dir / path, text);
    indexer::refresh_locked(dir.path());
    auto db = store::Db::open(dir.path(), false);
    engine::Context ctx{db, dir.path()};
    // The case's description is streamed on failure to name the case that failed.
    EXPECT_EQ(column(get_components(ctx, Value::object())["components"], "name"), c.components)
        << c.what;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::tools

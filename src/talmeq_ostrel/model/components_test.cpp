// Components from the build manifests of the language table's rows.

#include "talmeq_ostrel/model/components.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::components {
namespace {

TEST(Components, EveryLanguagesManifestMakesAComponent) {
  struct Case {
    const char* manifest;  // the manifest of modules/one/ and modules/two/
    const char* source;    // a source file beside it
  } cases[] = {
      {"package.json", "index.js"},   {"pyproject.toml", "app.py"}, {"go.mod", "main.go"},
      {"Cargo.toml", "lib.rs"},       {"pom.xml", "App.java"},      {"One.csproj", "App.cs"},
      {"CMakeLists.txt", "main.cpp"}, {"composer.json", "App.php"}, {"Gemfile", "app.rb"},
      {"Package.swift", "App.swift"}, {"build.sbt", "App.scala"},   {"mix.exs", "app.ex"},
  };
  for (const auto& c : cases) {
    std::string manifest = c.manifest, source = c.source;
    std::vector<std::string> paths = {"modules/one/" + manifest, "modules/one/src/" + source,
                                      "modules/two/" + manifest, "modules/two/src/" + source,
                                      "README.md"};
    auto components = assign(paths);
    EXPECT_EQ(components["modules/one/src/" + source], "modules/one") << manifest;
    EXPECT_EQ(components["modules/two/src/" + source], "modules/two") << manifest;
    EXPECT_EQ(components["README.md"], ".") << manifest;
  }
}

// A Go module at the root holds its packages: each go.mod is a component, and the root module's
// folders are none of their own; other code keeps the layout's folders.
TEST(Components, GoModuleAtTheRootHoldsItsPackages) {
  std::vector<std::string> paths = {
      "go.mod",           "attribute/kv.go",   "internal/global/state.go",
      "sdk/go.mod",       "sdk/trace/span.go", "tools/gen.py",
      "semconv/README.md"};
  auto components = assign(paths);
  EXPECT_EQ(components["attribute/kv.go"], ".");
  EXPECT_EQ(components["internal/global/state.go"], ".");
  EXPECT_EQ(components["semconv/README.md"], ".");
  EXPECT_EQ(components["sdk/trace/span.go"], "sdk");
  EXPECT_EQ(components["tools/gen.py"], "tools");
}

}  // namespace
}  // namespace talmeq_ostrel::components

// A SwiftUI app over local Swift packages, as such repositories lay it out: an app folder beside
// packages under Packages/, each with its manifest, targets in default and given folders, a test
// target, protocols a struct conforms to where it is declared and in an extension.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "talmeq_ostrel/lang/swift/package_manifest.hpp"

namespace talmeq_ostrel::lang::swift {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

// Models depends on Env by path and by product; Env depends only on a URL package and a
// commented-out path to Models, so no edge may lead from Env to Models.
plovet::testing::RepoFiles swift_repo() {
  return {
      {"Packages/Models/Package.swift",
       "// swift-tools-version:5.9\nimport PackageDescription\n\nlet package = Package(\n"
       "  name: \"Models\",\n  products: [.library(name: \"Models\", targets: [\"Models\"])],\n"
       "  dependencies: [.package(path: \"../Env\")],\n  targets: [\n"
       "    .target(\n      name: \"Models\",\n"
       "      dependencies: [.product(name: \"Env\", package: \"Env\")]\n    ),\n"
       "    .target(name: \"ModelsUI\", dependencies: [\"Models\"], path: \"UI\"),\n"
       "    .testTarget(name: \"ModelsTests\", dependencies: [\"Models\"]),\n  ]\n)\n"},
      {"Packages/Models/Sources/Models/Item.swift",
       "public protocol Priced {\n  func price() -> Double\n}\n\n"
       "public struct Item: Priced {\n  public func price() -> Double { 1 }\n}\n"},
      {"Packages/Models/Sources/Models/Discountable.swift",
       "public protocol Discountable {}\n\nextension Item: Discountable {\n"
       "  public func discounted() -> Double { price() }\n}\n"},
      {"Packages/Models/UI/ItemView.swift",
       "import SwiftUI\nimport Models\n\nclass BaseView {}\n\n"
       "final class ItemView: BaseView, Priced {\n  func price() -> Double { 2 }\n}\n"},
      {"Packages/Models/Tests/ModelsTests/ItemTests.swift",
       "import XCTest\n@testable import Models\n\nfinal class ItemTests: XCTestCase {\n"
       "  func testPrice() { XCTAssertEqual(Item().price(), 1) }\n}\n"},
      // A local package Models declares and depends on, whose module no file imports.
      {"Packages/Env/Package.swift",
       "// swift-tools-version:5.9\nimport PackageDescription\n\nlet package = Package(\n"
       "  name: \"Env\",\n  products: [.library(name: \"Env\", targets: [\"Env\"])],\n"
       "  dependencies: [\n    .package(url: \"https://example.org/kit.git\", from: \"1.0.0\"),\n"
       "    // .package(path: \"../Models\"),\n  ],\n"
       "  targets: [.target(name: \"Env\", dependencies: [.product(name: \"Kit\", package: "
       "\"kit\")])]\n)\n"},
      {"Packages/Env/Sources/Env/Settings.swift", "public struct Settings {}\n"},
      {"App/ContentView.swift",
       "import SwiftUI\nimport struct Models.Item\n\nstruct ContentView {\n  let item = "
       "Item()\n}\n"},
  };
}

// The repository is indexed once for the whole suite and shared by every test, so no test may
// change it.
class SwiftRepo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(swift_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  // An inline static member needs no definition outside the class.
  static inline IndexedRepo* repo_ = nullptr;
};

TEST_F(SwiftRepo, ImportsOfAPackageTargetResolveToItsFiles) {
  // Each case is an importer and its expected "module -> file" lines, with "-" for unresolved; all
  // three give Discountable.swift, the first file by path in Sources/Models, not Item.swift where
  // Item is declared.
  const std::pair<const char*, V> cases[] = {
      {"App/ContentView.swift",
       {"SwiftUI -> -", "Models.Item -> Packages/Models/Sources/Models/Discountable.swift"}},
      {"Packages/Models/UI/ItemView.swift",
       {"SwiftUI -> -", "Models -> Packages/Models/Sources/Models/Discountable.swift"}},
      {"Packages/Models/Tests/ModelsTests/ItemTests.swift",
       {"XCTest -> -", "Models -> Packages/Models/Sources/Models/Discountable.swift"}},
  };
  // Streaming `path` names the failing case.
  for (const auto& [path, expected] : cases) EXPECT_EQ(repo_->imports_of(path), expected) << path;
}

TEST_F(SwiftRepo, EachPackageAndTargetIsAComponent) {
  // Both package folders and target folders are expected, including ModelsUI's given folder UI and
  // the test target's default Tests/ModelsTests.
  EXPECT_EQ(IndexedRepo::column(repo_->query("get-components")["components"], "path"),
            (V{"App", "Packages/Env", "Packages/Env/Sources/Env", "Packages/Models",
               "Packages/Models/Sources/Models", "Packages/Models/Tests/ModelsTests",
               "Packages/Models/UI"}));
}

TEST_F(SwiftRepo, DeclaredDependenciesOfTargetsAndPackagesAreEdges) {
  // Only App's edge lacks "declared": App has no manifest, so that edge comes from its import
  // alone. The Env target's dependency on the URL package "kit" gives no edge.
  EXPECT_EQ(
      repo_->dependencies(),
      (V{"App -> Packages/Models/Sources/Models 1", "Packages/Models -> Packages/Env 0 declared",
         "Packages/Models/Sources/Models -> Packages/Env/Sources/Env 0 declared",
         "Packages/Models/Tests/ModelsTests -> Packages/Models/Sources/Models 1 "
         "declared",
         "Packages/Models/UI -> Packages/Models/Sources/Models 1 declared"}));
}

TEST_F(SwiftRepo, ConformancesAndExtensionsGiveTheHierarchy) {
  // A conformance in an extension counts like one in the declaration: Item is Discountable only
  // through `extension Item: Discountable`.
  EXPECT_EQ(repo_->related("Priced", "descendants"), (V{"Item", "ItemView"}));
  EXPECT_EQ(repo_->related("Discountable", "descendants"), V{"Item"});
  EXPECT_EQ(repo_->related("Item", "ancestors"), (V{"Priced", "Discountable"}));
  // Ancestors follow the order of the inheritance list, superclass first.
  EXPECT_EQ(repo_->related("ItemView", "ancestors"), (V{"BaseView", "Priced"}));
}

TEST_F(SwiftRepo, TestsUnderTestsAreLinkedToTheFileTheyAreNamedAfter) {
  // With indirect links excluded, only the test named after Item.swift is expected.
  auto answer = repo_->query(
      "get-tests-for",
      {{"path", "Packages/Models/Sources/Models/Item.swift"}, {"include_indirect", false}});
  EXPECT_EQ(IndexedRepo::column(answer["tests"], "path"),
            V{"Packages/Models/Tests/ModelsTests/ItemTests.swift"});
}

// Exercises read_manifest alone on text, with no repository.
TEST(SwiftManifest, DependenciesProductsAndLocalPackages) {
  Manifest m = read_manifest(
      "let package = Package(name: \"App\",\n"
      "  products: [.library(name: \"Kit\", type: .dynamic, targets: [\"A\", \"D\"])],\n"
      "  dependencies: [.package(path: \"../Models\"), .package(name: \"Net\", path: "
      "\"vendor/net-kit\"),\n    .package(url: \"https://example.org/x.git\", from: "
      "\"1.0.0\")],\n"
      "  targets: [\n    .target(name: \"A\", dependencies: [\"B\", .product(name: \"C\", "
      "package: \"pkg\"),\n      .target(name: \"D\"), .byName(name: \"E\") /* , \"F\" */]),\n"
      "    // .target(name: \"Old\"),\n    .target(name: \"D\")\n  ])\n",
      "Packages/App");
  V found;
  // One line per target, "name folder: name/package[/target]..."; e.g. "B/" is a bare name with an
  // empty package.
  for (const auto& t : m.targets) {
    std::string line = t.name + " " + t.folder + ":";
    for (const auto& d : t.dependencies)
      line += " " + d.name + "/" + d.package + (d.target ? "/target" : "");
    found.push_back(line);
  }
  // The `.target(name: "D")` inside A's dependencies is a dependency, not a target; "F" in a block
  // comment and the commented "Old" are ignored; A takes the default Packages/App/Sources/A.
  EXPECT_EQ(found,
            (V{"A Packages/App/Sources/A: B/ C/pkg D//target E/", "D Packages/App/Sources/D:"}));
  ASSERT_EQ(m.products.size(), 1u);
  // `type: .dynamic` between `name:` and `targets:` does not disturb the target list.
  EXPECT_EQ(m.products[0].targets, (V{"A", "D"}));
  V packages;
  for (const auto& p : m.packages) packages.push_back(p.name + " " + p.folder);
  // "../Models" from Packages/App normalises to Packages/Models and takes its name from the last
  // part; a given `name:` wins; the URL package is not a local package.
  EXPECT_EQ(packages, (V{"Models Packages/Models", "Net Packages/App/vendor/net-kit"}));
}

TEST(SwiftManifest, TargetsTakeTheirGivenOrDefaultFolder) {
  // A given `path:` is relative to the package folder; a test target defaults to Tests/<name>.
  auto targets = read_targets(
      "let package = Package(name: \"P\", targets: [\n"
      "  .executableTarget(name: \"Tool\", dependencies: [.product(name: \"X\", package: "
      "\"Y\")]),\n"
      "  .target(name: \"Core\", path: \"Sources/CoreLib\"),\n"
      "  .testTarget(name: \"CoreTests\")\n])\n",
      "pkg");
  V found;
  for (const auto& t : targets) found.push_back(t.name + " " + t.folder);
  EXPECT_EQ(found, (V{"Tool pkg/Sources/Tool", "Core pkg/Sources/CoreLib",
                      "CoreTests pkg/Tests/CoreTests"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::swift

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
      {"App/ContentView.swift",
       "import SwiftUI\nimport struct Models.Item\n\nstruct ContentView {\n  let item = "
       "Item()\n}\n"},
  };
}

class SwiftRepo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(swift_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

TEST_F(SwiftRepo, ImportsOfAPackageTargetResolveToItsFiles) {
  const std::pair<const char*, V> cases[] = {
      {"App/ContentView.swift",
       {"SwiftUI -> -", "Models.Item -> Packages/Models/Sources/Models/Discountable.swift"}},
      {"Packages/Models/UI/ItemView.swift",
       {"SwiftUI -> -", "Models -> Packages/Models/Sources/Models/Discountable.swift"}},
      {"Packages/Models/Tests/ModelsTests/ItemTests.swift",
       {"XCTest -> -", "Models -> Packages/Models/Sources/Models/Discountable.swift"}},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(repo_->imports_of(path), expected) << path;
}

TEST_F(SwiftRepo, EachPackageAndTargetIsAComponent) {
  EXPECT_EQ(IndexedRepo::column(repo_->query("get-components")["components"], "path"),
            (V{"App", "Packages/Models", "Packages/Models/Sources/Models",
               "Packages/Models/Tests/ModelsTests", "Packages/Models/UI"}));
}

TEST_F(SwiftRepo, ConformancesAndExtensionsGiveTheHierarchy) {
  EXPECT_EQ(repo_->related("Priced", "descendants"), (V{"Item", "ItemView"}));
  EXPECT_EQ(repo_->related("Discountable", "descendants"), V{"Item"});
  EXPECT_EQ(repo_->related("Item", "ancestors"), (V{"Priced", "Discountable"}));
  EXPECT_EQ(repo_->related("ItemView", "ancestors"), (V{"BaseView", "Priced"}));
}

TEST_F(SwiftRepo, TestsUnderTestsAreLinkedToTheFileTheyAreNamedAfter) {
  auto answer = repo_->query(
      "get-tests-for",
      {{"path", "Packages/Models/Sources/Models/Item.swift"}, {"include_indirect", false}});
  EXPECT_EQ(IndexedRepo::column(answer["tests"], "path"),
            V{"Packages/Models/Tests/ModelsTests/ItemTests.swift"});
}

TEST(SwiftManifest, TargetsTakeTheirGivenOrDefaultFolder) {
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

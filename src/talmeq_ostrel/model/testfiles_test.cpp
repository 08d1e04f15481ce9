/*
 * Checks the test-file naming rules as free functions with no shared state. It checks the names a
 * source file's tests take and the sources a test name leads back to, both as fixed examples and
 * as a round trip. It compares those answers with one flat list of prefix and suffix conventions,
 * grouped by extension. It also checks the folder rules: a test's home, its naming distance to
 * code, helper files, test paths and how deeply a test mirrors the code's folders.
 */
#include "talmeq_ostrel/model/testfiles.hpp"

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

namespace talmeq_ostrel::testfiles {
namespace {

using V = std::vector<std::string>;

// Results are compared as vectors, so expected names follow the table's order for that extension;
// an unknown extension (".md") or an empty stem (".py") gives no names.
TEST(TestFiles, NamesOfTheTestsOfASourceFile) {
  EXPECT_EQ(test_names_for("cart.py"), (V{"test_cart.py", "cart_test.py"}));
  EXPECT_EQ(test_names_for("App.ts"), (V{"App.test.ts", "App.spec.ts", "App_test.ts"}));
  EXPECT_EQ(test_names_for("Order.java"),
            (V{"OrderTest.java", "OrderTests.java", "OrderSpec.java"}));
  EXPECT_EQ(test_names_for("lib.go"), (V{"lib_test.go"}));
  EXPECT_EQ(test_names_for("notes.md"), V{});
  EXPECT_EQ(test_names_for(".py"), V{});
}

TEST(TestFiles, SourceFilesATestIsNamedAfter) {
  EXPECT_EQ(source_names_for("test_cart.py"), (V{"cart.py"}));
  EXPECT_EQ(source_names_for("cart_test.py"), (V{"cart.py"}));
  EXPECT_EQ(source_names_for("App.spec.tsx"), (V{"App.tsx"}));
  EXPECT_EQ(source_names_for("OrderTests.java"), (V{"Order.java"}));
  // Both Python conventions match: prefix "test_" leaves "cart_test" and suffix "_test.py" leaves
  // "test_cart", so two sources come back in that order.
  EXPECT_EQ(source_names_for("test_cart_test.py"), (V{"cart_test.py", "test_cart.py"}));
  EXPECT_EQ(source_names_for("test_.py"), V{});
  EXPECT_EQ(source_names_for("cart.py"), V{});
  // Round trip: every generated test name must be recognised as one and must lead back to the
  // source it came from.
  for (const char* source : {"cart.py", "App.ts", "Order.java", "lib.go", "UsersController.cs"})
    for (const auto& test : test_names_for(source)) {
      EXPECT_TRUE(is_test_name(test)) << test;
      V back = source_names_for(test);
      EXPECT_NE(std::find(back.begin(), back.end(), source), back.end()) << test;
    }
}

// The conventions as one list, in the order they had before each row of the language table
// carried its own (and C's test_x.c, Deno's x_test.ts and C++'s x_unittest.cc, added since, each
// after the others of its extension); an answer for one name comes from the
// conventions of its extension alone, so it is the same in either order.
constexpr std::pair<std::string_view, std::string_view> kFlatConventions[] = {
    {"test_", ".py"},      {"", "_test.py"},     {"", ".test.ts"},  {"", ".spec.ts"},
    {"", ".test.tsx"},     {"", ".spec.tsx"},    {"", ".test.js"},  {"", ".spec.js"},
    {"", ".test.jsx"},     {"", ".spec.jsx"},    {"", "_test.go"},  {"", "_test.rs"},
    {"", "Test.java"},     {"", "Tests.java"},   {"", "Spec.java"}, {"", "Test.cs"},
    {"", "Tests.cs"},      {"", "_spec.rb"},     {"", "_test.rb"},  {"", "Test.kt"},
    {"", "_test.cpp"},     {"", "_test.cc"},     {"", "_test.c"},   {"test_", ".c"},
    {"", "_test.ts"},      {"", "_test.tsx"},    {"", "_test.js"},  {"", "_test.jsx"},
    {"", "_unittest.cpp"}, {"", "_unittest.cc"},
};

TEST(TestFiles, SameAnswersAsTheFlatListOfConventions) {
  V sources{"cart.py", "App.ts",     "App.tsx",
            "app.js",  "app.jsx",    "lib.go",
            "lib.rs",  "Order.java", "UsersController.cs",
            "user.rb", "Main.kt",    "util.cpp",
            "util.cc", "util.c",     "x.h"};
  for (const auto& source : sources) {
    V expected;
    for (const auto& [prefix, suffix] : kFlatConventions) {
      // A convention's extension is its suffix from the last dot ("_test.py" -> ".py", "Test.java"
      // -> ".java"); only conventions of the source's extension apply, so "x.h" expects no names.
      std::string_view ext = suffix.substr(suffix.rfind('.'));
      if (!std::string_view(source).ends_with(ext)) continue;
      std::string stem = source.substr(0, source.size() - ext.size());
      expected.push_back(std::string(prefix) + stem + std::string(suffix));
    }
    EXPECT_EQ(test_names_for(source), expected) << source;
    for (const auto& test : expected) {
      EXPECT_TRUE(is_test_name(test)) << test;
      V back;
      for (const auto& [prefix, suffix] : kFlatConventions)
        if (test.size() > prefix.size() + suffix.size() && test.starts_with(prefix) &&
            test.ends_with(suffix)) {
          std::string found =
              test.substr(prefix.size(), test.size() - prefix.size() - suffix.size()) +
              std::string(suffix.substr(suffix.rfind('.')));
          // Keeps the first-found order and drops repeats, so the comparison with source_names_for
          // is order-sensitive.
          if (std::find(back.begin(), back.end(), found) == back.end()) back.push_back(found);
        }
      EXPECT_EQ(source_names_for(test), back) << test;
    }
  }
  // "tests.py" counts as a test name even though no row of the flat list produces it; "tests.js"
  // does not.
  EXPECT_TRUE(is_test_name("tests.py"));
  EXPECT_FALSE(is_test_name("tests.js"));
}

TEST(TestFiles, HomeOfATestAndItsDistanceToCode) {
  // "test" is the first test folder of the Java path, so its home is "src"; "unit" is not a test
  // folder, so "src/unit/test_x.c" keeps its own folder.
  const std::pair<const char*, const char*> homes[] = {
      {"app/tests/unit/test_x.py", "app"},
      {"tests/acl.tcl", ""},
      {"svc/x_test.go", "svc"},
      {"src/unit/test_x.c", "src/unit"},
      {"src/test/java/com/acme/FooTest.java", "src"},
      {"test_x.py", ""},
  };
  for (const auto& [test, home] : homes) EXPECT_EQ(test_home(test), home) << test;

  struct Distance {
    const char* code;
    const char* test;
    std::optional<int> distance;
  };
  // "src/shop/cart.py" lies two folders below home "" of "tests/unit/test_cart.py", giving 2; "a"
  // is not a folder of "ab/x.py", so a bare string-prefix match must not link them.
  const Distance distances[] = {
      {"app/models.py", "app/tests/test_models.py", 0},
      {"app/models/base.py", "app/tests/test_base.py", 1},
      {"src/shop/cart.py", "tests/unit/test_cart.py", 2},
      {"src/x.c", "src/unit/test_x.c", 1},
      {"x.py", "pkg/tests/test_x.py", 1},
      {"svc/x.go", "svc/x_test.go", 0},
      {"app_b/models.py", "app_a/tests/test_models.py", std::nullopt},
      {"ab/x.py", "a/tests/test_x.py", std::nullopt},
      {"src/x.c", "lib/unit/test_x.c", std::nullopt},
  };
  for (const auto& d : distances)
    EXPECT_EQ(naming_distance(d.code, d.test), d.distance) << d.code << " " << d.test;

  // Only a helper folder below a test folder counts: "support/tests/x.tcl" has it above,
  // "src/helpers" has no test folder; nested test folders still count.
  const std::pair<const char*, bool> helpers[] = {
      {"tests/support/util.tcl", true},
      {"spec/fixtures/users.rb", true},
      {"tests/unit/helpers/x.py", true},
      {"tests/unit/acl.tcl", false},
      {"support/tests/x.tcl", false},
      {"src/helpers/util.py", false},
      {"tests/sentinel/tests/includes/sentinel.conf", true},
  };
  for (const auto& [path, helper] : helpers) EXPECT_EQ(is_test_helper(path), helper) << path;
}

TEST(TestFiles, AndroidTestsAndTheMainSourcesOfTestSupportModules) {
  // "androidTest" makes a test path without a test file name, while main sources of modules like
  // data-test or testing are no tests even with "tests" deeper in the path.
  const std::pair<const char*, bool> tests[] = {
      {"app/src/androidTest/java/com/x/FeedScreen.kt", true},
      {"app/src/test/java/com/x/FeedTest.kt", true},
      {"core/data-test/src/main/kotlin/com/x/data/test/TestRepository.kt", false},
      {"core/testing/src/main/kotlin/com/x/testing/tests/Rule.kt", false},
  };
  for (const auto& [path, test] : tests) EXPECT_EQ(is_test_path(path), test) << path;
  // Below "test" sit "models/account"; matched from the innermost against "app/models/account":
  // account, then models, giving 2; "family" fails at once, giving 0.
  EXPECT_EQ(mirror_depth("app/models/account/syncer.rb", "test/models/account/syncer_test.rb"), 2);
  EXPECT_EQ(mirror_depth("app/models/account/syncer.rb", "test/models/family/syncer_test.rb"), 0);
  EXPECT_EQ(mirror_depth("app/models/syncer.rb", "test/syncer_test.rb"), 0);
}

}  // namespace
}  // namespace talmeq_ostrel::testfiles

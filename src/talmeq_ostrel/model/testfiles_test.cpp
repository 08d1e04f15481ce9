#include "talmeq_ostrel/model/testfiles.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::testfiles {
namespace {

using V = std::vector<std::string>;

TEST(TestFiles, NamesOfTheTestsOfASourceFile) {
  EXPECT_EQ(test_names_for("cart.py"), (V{"test_cart.py", "cart_test.py"}));
  EXPECT_EQ(test_names_for("App.ts"), (V{"App.test.ts", "App.spec.ts"}));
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
  EXPECT_EQ(source_names_for("test_cart_test.py"), (V{"cart_test.py", "test_cart.py"}));
  EXPECT_EQ(source_names_for("test_.py"), V{});
  EXPECT_EQ(source_names_for("cart.py"), V{});
  for (const char* source : {"cart.py", "App.ts", "Order.java", "lib.go", "UsersController.cs"})
    for (const auto& test : test_names_for(source)) {
      EXPECT_TRUE(is_test_name(test)) << test;
      V back = source_names_for(test);
      EXPECT_NE(std::find(back.begin(), back.end(), source), back.end()) << test;
    }
}

}  // namespace
}  // namespace talmeq_ostrel::testfiles

// Rust trait impls: `impl Trait for Type` puts Type under Trait in the type hierarchy, and the
// methods of a trait impl are never dead code.

#include "talmeq_ostrel/lang/rust/rust_impls.hpp"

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

TEST(RustImpls, TraitOfEachImplHeader) {
  auto impls = rust_impls::trait_impls(
      "impl Flag for X {\n}\nimpl X {}\nimpl<T: Clone> fmt::Display for Wrap<T> {\n"
      "unsafe impl Send for X {}\nimpl !Sync for X {}\n  impl<'a> From<&'a str> for Y<'a> {\n");
  EXPECT_EQ(impls.size(), 4u);
  EXPECT_EQ(impls[1], "Flag");
  EXPECT_EQ(impls[4], "fmt::Display");
  EXPECT_EQ(impls[5], "Send");
  EXPECT_EQ(impls[7], "From<&'a str>");
}

// Size implements Flag through the path crate::flags::Flag, which is cut to "Flag". It appears
// under the file that defines the struct, src/size.rs, not the file holding the impl.
// std::ops::Deref is no local path and stays whole.
TEST(RustImpls, TraitImplsAreDescendantsAndTheirMethodsAreNotDead) {
  plovet::testing::TempDir dir;
  write_file(dir.path() / "src/flags.rs",
             "pub trait Flag {\n    fn name(&self) -> &str;\n}\n\npub struct Color;\n\n"
             "impl Flag for Color {\n    fn name(&self) -> &str { \"color\" }\n}\n\n"
             "impl Color {\n    fn unused_helper(&self) {}\n}\n");
  write_file(dir.path() / "src/size.rs", "pub struct Size;\n");
  write_file(
      dir.path() / "src/impls.rs",
      "use crate::flags::Flag;\nuse crate::size::Size;\n\nimpl crate::flags::Flag for Size {\n"
      "    fn name(&self) -> &str { \"size\" }\n}\n\n"
      "impl std::ops::Deref for Size {\n    type Target = u8;\n"
      "    fn deref(&self) -> &u8 { &0 }\n}\n");
  indexer::refresh_locked(dir.path());

  Value flag =
      call_tool(dir.path(), "get-type-hierarchy", {{"fqn", "Flag"}, {"direction", "descendants"}});
  V children;
  for (const auto& d : flag["descendants"])
    children.push_back(d["name"].get<std::string>() + " " + d["file"].get<std::string>());
  EXPECT_EQ(children, (V{"Color src/flags.rs", "Size src/size.rs"}));

  // Only the method of the inherent `impl Color` is dead. name and deref belong to trait impls and
  // are not reported.
  Value dead = call_tool(dir.path(), "get-dead-code", Value::object());
  V found;
  for (const auto& s : dead["symbols"]) found.push_back(s["name"].get<std::string>());
  EXPECT_EQ(found, (V{"unused_helper"}));
}

}  // namespace
}  // namespace talmeq_ostrel::tools

/*
 * Tests that short_name reduces a parent as written in a class header to its bare name, and that
 * last_part keeps a qualified name's final part.
 */
#include "talmeq_ostrel/model/hierarchy.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::hierarchy {
namespace {

TEST(Hierarchy, PlainNamesOfParentsAsWritten) {
  // Generic arguments, qualifiers, a leading access word and call arguments are dropped; a keyword
  // argument like metaclass=Meta names no parent.
  const std::pair<const char*, const char*> cases[] = {
      {"Base", "Base"},
      {"Base<T>", "Base"},
      {"Generic[T]", "Generic"},
      {"abc.ABC", "ABC"},
      {"ns::Base", "Base"},
      {"public Base", "Base"},
      {"Baz<int, std::string>", "Baz"},
      {"metaclass=Meta", ""},
      {"models.Model ", "Model"},
      {"Mixin(x)", "Mixin"},
      {"", ""},
  };
  for (const auto& [written, plain] : cases) EXPECT_EQ(short_name(written), plain) << written;
  // Dots, double colons and backslashes all count as separators.
  EXPECT_EQ(last_part("N.UsersController"), "UsersController");
  EXPECT_EQ(last_part("eng::Engine"), "Engine");
  EXPECT_EQ(last_part("Cart"), "Cart");
  EXPECT_EQ(last_part("App\\Console\\Commands\\SendMail"), "SendMail");
  EXPECT_EQ(last_part(""), "");
}

}  // namespace
}  // namespace talmeq_ostrel::hierarchy
